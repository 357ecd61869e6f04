// The program's heap: a fixed amount of memory shared by every allocation.
#pragma once

#include <cstddef>

namespace platform {

class Heap {
 public:
  virtual ~Heap() = default;

  // nullptr when no free block is large enough.
  virtual void* Allocate(std::size_t size) = 0;
  // Releasing nullptr does nothing.
  virtual void Release(void* block) = 0;
  // All free blocks together, in bytes.
  virtual std::size_t FreeTotal() = 0;
};

}  // namespace platform
