// A first-in first-out queue of at most N items in place, for a chip's FIFOs: no allocation,
// and its size is a field, read at every register access.
#pragma once

#include <array>
#include <cstddef>

namespace pc {

template <class T, std::size_t N>
class SmallFifo {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void clear() { head_ = size_ = 0; }

  T& front() { return items_[head_]; }
  const T& front() const { return items_[head_]; }
  T& back() { return items_[(head_ + size_ - 1) % N]; }
  // The i-th item from the front.
  const T& operator[](std::size_t i) const { return items_[(head_ + i) % N]; }

  // Only with room: the chip checks before it takes an item.
  void push_back(const T& item) {
    items_[(head_ + size_) % N] = item;
    ++size_;
  }
  void pop_front() {
    head_ = (head_ + 1) % N;
    --size_;
  }

 private:
  std::array<T, N> items_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace pc
