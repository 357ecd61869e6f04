#include "pc/dos/fixed_heap.h"

#include <new>
#include <stdexcept>

namespace pc {

struct FixedHeap::Header {
  std::size_t size;  // the whole block, header included; a multiple of kAlignment
  bool used;
};

namespace {

// The smallest block worth splitting off: a header and one aligned unit of data.
constexpr std::size_t kMinBlock = FixedHeap::kHeaderSize + FixedHeap::kAlignment;

}  // namespace

void FixedHeap::AlignedDelete::operator()(std::byte* arena) const {
  ::operator delete[](arena, std::align_val_t{kAlignment});
}

FixedHeap::FixedHeap(std::size_t arenaSize)
    : arenaSize_(arenaSize / kAlignment * kAlignment),
      arena_(static_cast<std::byte*>(::operator new[](arenaSize_ == 0 ? kAlignment : arenaSize_,
                                                      std::align_val_t{kAlignment}))) {
  static_assert(sizeof(Header) <= kHeaderSize);
  if (arenaSize_ < kMinBlock) {
    arenaSize_ = 0;  // too small for a block: the heap is always full
    return;
  }
  new (arena_.get()) Header{arenaSize_, false};
}

FixedHeap::Header* FixedHeap::First() {
  return arenaSize_ == 0 ? nullptr : reinterpret_cast<Header*>(arena_.get());
}

FixedHeap::Header* FixedHeap::After(Header* block) {
  std::byte* next = reinterpret_cast<std::byte*>(block) + block->size;
  return next == arena_.get() + arenaSize_ ? nullptr : reinterpret_cast<Header*>(next);
}

void* FixedHeap::Allocate(std::size_t size) {
  if (size > arenaSize_) return nullptr;
  const std::size_t data =
      size == 0 ? kAlignment : (size + kAlignment - 1) / kAlignment * kAlignment;
  const std::size_t needed = kHeaderSize + data;
  for (Header* block = First(); block != nullptr; block = After(block)) {
    if (block->used || block->size < needed) continue;
    if (block->size - needed >= kMinBlock) {
      std::byte* rest = reinterpret_cast<std::byte*>(block) + needed;
      new (rest) Header{block->size - needed, false};
      block->size = needed;
    }
    block->used = true;
    return reinterpret_cast<std::byte*>(block) + kHeaderSize;
  }
  return nullptr;
}

void FixedHeap::Release(void* pointer) {
  if (pointer == nullptr) return;
  // Walking the blocks finds the one released and its neighbours, and checks that the pointer
  // is really one of ours: a stray pointer must not corrupt the arena.
  Header* previous = nullptr;
  for (Header* block = First(); block != nullptr; previous = block, block = After(block)) {
    if (reinterpret_cast<std::byte*>(block) + kHeaderSize != pointer) continue;
    if (!block->used) break;
    block->used = false;
    if (Header* next = After(block); next != nullptr && !next->used) block->size += next->size;
    if (previous != nullptr && !previous->used) previous->size += block->size;
    return;
  }
  throw std::invalid_argument("FixedHeap::Release: not an allocated block of this heap");
}

std::size_t FixedHeap::FreeTotal() {
  std::size_t total = 0;
  for (Header* block = First(); block != nullptr; block = After(block)) {
    if (!block->used) total += block->size - kHeaderSize;
  }
  return total;
}

}  // namespace pc
