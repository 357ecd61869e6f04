/*
 * Checks that FixedHeap hands out aligned blocks from one arena of fixed size and gets the space
 * back on release. Each test builds its own heap and judges it from outside, by the pointers it
 * returns and by FreeTotal, which leaves out the header of a free block. The sums rest on a
 * 16-byte header and sizes rounded up to 16, so a request that splits a free block lowers
 * FreeTotal by its rounded size plus 16.
 */
#include "pc/dos/fixed_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace pc {
namespace {

constexpr std::size_t kHeader = FixedHeap::kHeaderSize;

bool Aligned(const void* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer) % FixedHeap::kAlignment == 0;
}

TEST(FixedHeapTest, FreshHeapIsOneFreeBlock) {
  FixedHeap heap(4096);
  EXPECT_EQ(heap.FreeTotal(), 4096 - kHeader);
  FixedHeap odd(1000);  // rounded down to 992
  EXPECT_EQ(odd.FreeTotal(), 992 - kHeader);
  void* all = odd.Allocate(992 - kHeader);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(odd.FreeTotal(), 0u);
  // A request for zero bytes still takes a 16-byte block, so a full heap refuses it.
  EXPECT_EQ(odd.Allocate(0), nullptr);
}

TEST(FixedHeapTest, BlocksAreAlignedAndCostTheirRoundedSizePlusAHeader) {
  FixedHeap heap(4096);
  const std::size_t start = heap.FreeTotal();
  void* a = heap.Allocate(1);
  void* b = heap.Allocate(2148);
  void* c = heap.Allocate(0);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(Aligned(a) && Aligned(b) && Aligned(c));
  // 4080 - 32 - 2176 - 32 leaves 1840.
  EXPECT_EQ(heap.FreeTotal(), start - (16 + kHeader) - (2160 + kHeader) - (16 + kHeader));
  EXPECT_NE(a, c);
}

TEST(FixedHeapTest, ReleaseMergesNeighboursSoTheWholeArenaComesBack) {
  FixedHeap heap(4096);
  void* blocks[5];
  for (void*& block : blocks) block = heap.Allocate(100);
  // Middle, then both sides of a hole, then the ends: every kind of merge.
  for (int i : {2, 1, 3, 0, 4}) heap.Release(blocks[i]);
  EXPECT_EQ(heap.FreeTotal(), 4096 - kHeader);
  // Taking the arena in one request shows that it is a single block again, not pieces that add up.
  EXPECT_NE(heap.Allocate(4096 - kHeader), nullptr);
}

TEST(FixedHeapTest, FirstFreeBlockThatFitsIsTaken) {
  FixedHeap heap(4096);
  void* a = heap.Allocate(64);
  void* b = heap.Allocate(64);
  void* c = heap.Allocate(64);
  heap.Release(a);
  heap.Release(c);  // c merges with the free rest after it
  // The 32 bytes split the hole at a, and what remains there is too small for 64. As b is still
  // live, the next request has to go to c.
  EXPECT_EQ(heap.Allocate(32), a);
  EXPECT_EQ(heap.Allocate(64), c);
  heap.Release(b);
}

TEST(FixedHeapTest, FragmentedHeapRefusesWhatOnlyTheTotalWouldHold) {
  FixedHeap heap(1024);
  void* a = heap.Allocate(480);
  void* b = heap.Allocate(16);
  // This comes to 480 and uses the arena to its last byte. Once a and c are released, 480 + 480 =
  // 960 bytes are free with b between them; 481 rounds up to 496 and fits neither hole.
  void* c = heap.Allocate(1024 - (480 + kHeader) - (16 + kHeader) - kHeader);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(heap.FreeTotal(), 0u);
  heap.Release(a);
  heap.Release(c);
  EXPECT_EQ(heap.FreeTotal(), 960u);
  EXPECT_EQ(heap.Allocate(481), nullptr);
  EXPECT_EQ(heap.Allocate(480), a);
}

TEST(FixedHeapTest, ExhaustionGivesNull) {
  FixedHeap heap(600 * 1024);
  EXPECT_EQ(heap.Allocate(600 * 1024), nullptr);
  // Rounding this size or the next up to a multiple of 16 would wrap to 0, and a huge request
  // would then get a tiny block.
  EXPECT_EQ(heap.Allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(heap.Allocate(SIZE_MAX - 8), nullptr);
  // Ten bytes round down to an empty arena, with no room even for a header.
  FixedHeap tiny(10);
  EXPECT_EQ(tiny.FreeTotal(), 0u);
  EXPECT_EQ(tiny.Allocate(1), nullptr);
}

TEST(FixedHeapTest, BadReleasesAreRefusedAndNullIsIgnored) {
  FixedHeap heap(4096);
  void* a = heap.Allocate(100);
  const std::size_t free = heap.FreeTotal();
  heap.Release(nullptr);
  int outside = 0;
  EXPECT_THROW(heap.Release(&outside), std::invalid_argument);
  // This pointer is aligned and inside the arena but starts no block, so a range check alone would
  // let it through.
  EXPECT_THROW(heap.Release(static_cast<char*>(a) + 16), std::invalid_argument);
  heap.Release(a);
  EXPECT_THROW(heap.Release(a), std::invalid_argument);
  EXPECT_EQ(heap.FreeTotal(), free + 112 + kHeader);  // 100 rounded up, and its header
}

// Random allocations and releases; every block keeps its own fill pattern, so an overlap or a
// header written over data shows up.
TEST(FixedHeapTest, RandomUseKeepsBlocksApartAndLosesNothing) {
  constexpr std::size_t kArena = 64 * 1024;
  FixedHeap heap(kArena);
  struct Live {
    std::uint8_t* data;
    std::size_t size;
    std::uint8_t fill;
  };
  std::vector<Live> live;
  // The fixed seed makes a failure come back at the same step.
  std::mt19937 random(12345);
  const auto intact = [](const Live& block) {
    for (std::size_t i = 0; i < block.size; ++i) {
      if (block.data[i] != block.fill) return false;
    }
    return true;
  };
  for (int step = 0; step < 20000; ++step) {
    // About two draws in three allocate, so the heap fills until it refuses requests, while
    // releases open holes at random places.
    if (live.empty() || random() % 3 != 0) {
      const std::size_t size = random() % 700;
      auto* data = static_cast<std::uint8_t*>(heap.Allocate(size));
      if (data == nullptr) {
        EXPECT_LT(heap.FreeTotal(), kArena);  // refused only when there is real pressure
        continue;
      }
      ASSERT_TRUE(Aligned(data));
      const auto fill = static_cast<std::uint8_t>(step);
      std::memset(data, fill, size);
      live.push_back({data, size, fill});
    } else {
      const std::size_t index = random() % live.size();
      ASSERT_TRUE(intact(live[index])) << "step " << step;
      heap.Release(live[index].data);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }
  for (const Live& block : live) {
    ASSERT_TRUE(intact(block));
    heap.Release(block.data);
  }
  EXPECT_EQ(heap.FreeTotal(), kArena - kHeader);
  EXPECT_NE(heap.Allocate(kArena - kHeader), nullptr);
}

}  // namespace
}  // namespace pc
