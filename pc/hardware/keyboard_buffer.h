// The BIOS keyboard buffer: (character, scan code) pairs, filled by the keyboard side (the
// terminal front end, a key script, or a test) and taken by the console.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace pc {

struct KeyStroke {
  std::uint8_t character;  // 0 for an extended key
  std::uint8_t scanCode;

  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class KeyboardBuffer {
 public:
  // The BIOS buffer holds 15 keys; a key typed into a full buffer is lost (the BIOS beeps).
  static constexpr std::size_t kCapacity = 15;

  // Called, on the pushing thread, after every key that went in: the keyboard's interrupt,
  // which ends a halt.
  void OnKey(std::function<void()> interrupt) { onKey_ = std::move(interrupt); }

  // False when the buffer was full.
  bool Push(KeyStroke key);
  // Waits while the buffer is full, as a typist waits for the program to take keys, then puts
  // the key in. False when `stop` is requested first.
  bool PushWhenRoom(KeyStroke key, std::stop_token stop);
  bool Ready() const;
  std::size_t Count() const;
  std::optional<KeyStroke> Pop();

 private:
  void KeyIn();

  mutable std::mutex mutex_;
  std::condition_variable_any room_;  // a key was taken
  std::deque<KeyStroke> keys_;
  std::function<void()> onKey_;
};

// Keys that come faster than the program takes them (typed, pasted, sent by a console), waiting
// in order, in a front end, for room in the BIOS buffer. A front end holds at most kMost: past
// that it loses a key with a beep, or leaves the rest unread where they come from.
class WaitingKeys {
 public:
  static constexpr std::size_t kMost = 4096;

  bool Empty() const { return keys_.empty(); }
  bool Full() const { return keys_.size() >= kMost; }
  void Add(KeyStroke key) { keys_.push_back(key); }
  // Oldest first, while the buffer has room.
  void FeedInto(KeyboardBuffer& keyboard) {
    while (!keys_.empty() && keyboard.Push(keys_.front())) keys_.pop_front();
  }

 private:
  std::deque<KeyStroke> keys_;
};

}  // namespace pc
