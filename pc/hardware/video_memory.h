// Text video memory: the 64 KiB from B000:0000, holding the monochrome page at B000h and the
// colour pages at B800h. The main line writes it; the terminal front end reads it from its own
// thread, so every access to a byte is atomic. The main line is the only writer, so the
// generation grows by a plain store, without a locked read-modify-write.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>

namespace pc {

class VideoMemory {
 public:
  static constexpr std::uint32_t kBase = 0xB0000;  // linear address of B000:0000
  static constexpr std::uint32_t kSize = 0x10000;

  VideoMemory();

  static bool Contains(std::uint32_t linear) { return linear - kBase < kSize; }
  std::uint8_t Read(std::uint32_t linear) const {
    assert(Contains(linear));
    return std::atomic_ref<std::uint8_t>(bytes_[linear - kBase]).load(std::memory_order_relaxed);
  }
  void Write(std::uint32_t linear, std::uint8_t value) {
    assert(Contains(linear));
    std::atomic_ref<std::uint8_t>(bytes_[linear - kBase]).store(value, std::memory_order_relaxed);
    generation_.store(generation_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  // Grows with every write, so a reader can tell that something changed.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  // Reached through atomic_ref, so that the constructor fills it as plain memory before anyone
  // else can see it.
  mutable std::array<std::uint8_t, kSize> bytes_;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace pc
