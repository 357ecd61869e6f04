/*
 * Queues keys between the threads that push them and the console that pops them, under one mutex;
 * Pop wakes a waiting PushWhenRoom.
 */
#include "pc/hardware/keyboard_buffer.h"

#include <cassert>

namespace pc {

bool KeyboardBuffer::Push(KeyStroke key) {
  {
    std::lock_guard lock(mutex_);
    if (keys_.size() >= kCapacity) return false;
    keys_.push_back(key);
  }
  // The mutex is released first, so the callback may itself call into the buffer.
  KeyIn();
  return true;
}

bool KeyboardBuffer::PushWhenRoom(KeyStroke key, std::stop_token stop) {
  {
    std::unique_lock lock(mutex_);
    // After a stop request the key still goes in if there is room.
    if (!room_.wait(lock, stop, [this] { return keys_.size() < kCapacity; })) return false;
    keys_.push_back(key);
  }
  KeyIn();
  return true;
}

void KeyboardBuffer::KeyIn() {
  if (onKey_) onKey_();
}

bool KeyboardBuffer::Ready() const {
  std::lock_guard lock(mutex_);
  return !keys_.empty();
}

std::size_t KeyboardBuffer::Count() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

std::optional<KeyStroke> KeyboardBuffer::Pop() {
  std::lock_guard lock(mutex_);
  assert(keys_.size() <= kCapacity && "every way in waits for room or refuses the key");
  if (keys_.empty()) return std::nullopt;
  KeyStroke key = keys_.front();
  keys_.pop_front();
  room_.notify_all();
  return key;
}

}  // namespace pc
