// The BIOS keyboard buffer: (character, scan code) pairs, filled by the keyboard side (the
// terminal front end, or a test) and taken by the console.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace pc {

struct KeyStroke {
  std::uint8_t character;  // 0 for an extended key
  std::uint8_t scanCode;
};

class KeyboardBuffer {
 public:
  // The BIOS buffer holds 15 keys; a key typed into a full buffer is lost (the BIOS beeps).
  static constexpr std::size_t kCapacity = 15;

  // False when the buffer was full.
  bool Push(KeyStroke key);
  // Waits while the buffer is full, as a typist waits for the program to take keys, then puts
  // the key in. False when `stop` is requested first.
  bool PushWhenRoom(KeyStroke key, std::stop_token stop);
  bool Ready() const;
  std::size_t Count() const;
  std::optional<KeyStroke> Pop();
  // Waits until a key is waiting or the time is up; true when one is.
  bool WaitForKey(std::chrono::nanoseconds timeout);
  // Wakes every waiter (used when the program must end).
  void Interrupt();

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable_any room_;  // a key was taken
  std::deque<KeyStroke> keys_;
  bool interrupted_ = false;
};

}  // namespace pc
