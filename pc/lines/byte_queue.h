// A bounded queue of bytes in one piece of memory, for a line's wire bytes each way: what
// waits is always contiguous, so it goes to the descriptor in one call, and what comes in is
// read into the room behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pc {

class ByteQueue {
 public:
  explicit ByteQueue(std::size_t capacity)
      : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), capacity_(capacity) {}

  std::size_t size() const { return end_ - start_; }
  bool empty() const { return end_ == start_; }
  std::size_t capacity() const { return capacity_; }
  // Room for more, once what waits has been moved to the front.
  std::size_t Room() const { return capacity_ - size(); }

  const std::uint8_t* Front() const { return bytes_.get() + start_; }
  void Consume(std::size_t count) {
    start_ += count;
    if (start_ == end_) start_ = end_ = 0;
  }

  // The room behind what waits, at least `wanted` bytes of it when Room() has them (what waits
  // moves to the front when it must); Grow then keeps what was put there.
  std::uint8_t* Back(std::size_t wanted) {
    if (capacity_ - end_ < wanted && start_ > 0) {
      std::memmove(bytes_.get(), bytes_.get() + start_, size());
      end_ -= start_;
      start_ = 0;
    }
    return bytes_.get() + end_;
  }
  std::size_t BackRoom() const { return capacity_ - end_; }
  void Grow(std::size_t count) { end_ += count; }

  void Clear() { start_ = end_ = 0; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace pc
