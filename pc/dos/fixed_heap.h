// The program's heap: one arena of fixed size, allocated once, handed out first fit.
//
// Blocks lie one after another in the arena, each a 16-byte header and then its data, all
// aligned to 16 bytes. Allocation takes the first free block that is large enough and splits
// off the rest; release merges a block with free neighbours. Only the main line uses the heap.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/heap.h"

namespace pc {

class FixedHeap final : public platform::Heap {
 public:
  static constexpr std::size_t kAlignment = 16;
  static constexpr std::size_t kHeaderSize = kAlignment;

  // An arena of `arenaSize` bytes, rounded down to the alignment.
  explicit FixedHeap(std::size_t arenaSize);

  // A block of at least `size` bytes (a size of 0 still gets a block of its own); nullptr when
  // no free block is large enough.
  void* Allocate(std::size_t size) override;
  // Throws std::invalid_argument for a pointer that is not an allocated block of this heap.
  void Release(void* block) override;
  // The data bytes of all free blocks together.
  std::size_t FreeTotal() override;

 private:
  struct Header;
  struct AlignedDelete {
    void operator()(std::byte* arena) const;
  };

  Header* First();
  Header* After(Header* block);  // nullptr past the last block

  std::size_t arenaSize_;
  std::unique_ptr<std::byte[], AlignedDelete> arena_;
};

}  // namespace pc
