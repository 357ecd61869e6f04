/*
 * Keeps a bounded queue of keys under one mutex: Push adds at the back and signals arrived_,
 * WaitForKey sleeps on that signal, and Pop takes from the front without waiting.
 */
#include "pc/keyboard_buffer.h"

namespace pc {

bool KeyboardBuffer::Push(KeyStroke key) {
  {
    std::lock_guard lock(mutex_);
    if (keys_.size() >= kCapacity) return false;
    keys_.push_back(key);
  }
  arrived_.notify_all();
  return true;
}

bool KeyboardBuffer::Ready() const {
  std::lock_guard lock(mutex_);
  return !keys_.empty();
}

std::optional<KeyStroke> KeyboardBuffer::Pop() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  KeyStroke key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyboardBuffer::WaitForKey(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, timeout, [this] { return !keys_.empty() || interrupted_; });
  // An Interrupt made before the wait began also ends it at once; clearing the flag lets the next
  // wait sleep again.
  interrupted_ = false;
  return !keys_.empty();
}

void KeyboardBuffer::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  arrived_.notify_all();
}

}  // namespace pc
