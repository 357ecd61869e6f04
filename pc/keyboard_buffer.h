// The BIOS keyboard buffer: (character, scan code) pairs, filled by the keyboard side (the
// terminal front end, or a test) and taken by the console.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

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
  bool Ready() const;
  std::optional<KeyStroke> Pop();
  // Waits until a key is waiting or the time is up; true when one is.
  bool WaitForKey(std::chrono::nanoseconds timeout);
  // Wakes every waiter (used when the program must end).
  void Interrupt();

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<KeyStroke> keys_;
  bool interrupted_ = false;
};

}  // namespace pc
