// Text video memory: the 64 KiB from B000:0000, holding the monochrome page at B000h and the
// colour pages at B800h. The main line writes it; the terminal front end reads it from its own
// thread, so every access to a byte is atomic. The main line is the only writer, so the
// generation grows by a plain store, without a locked read-modify-write.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <optional>

#include "pc/host/zeroed_pages.h"

namespace pc {

class VideoMemory {
 public:
  static constexpr std::uint32_t kBase = 0xB0000;  // linear address of B000:0000
  static constexpr std::uint32_t kSize = 0x10000;

  // On pages of its own.
  VideoMemory() : own_(std::in_place, kSize), bytes_(&(*own_)[0]) {}
  // On the kSize zeroed bytes at `pages`, which outlive it: the PC's memory of which it is part.
  explicit VideoMemory(std::uint8_t* pages) : bytes_(pages) {}
  VideoMemory(const VideoMemory&) = delete;
  VideoMemory& operator=(const VideoMemory&) = delete;

  static bool Contains(std::uint32_t linear) { return linear - kBase < kSize; }
  // Both bytes of a word from `linear`.
  static bool ContainsWord(std::uint32_t linear) { return linear - kBase < kSize - 1; }
  std::uint8_t Read(std::uint32_t linear) const {
    assert(Contains(linear));
    return Load(linear - kBase);
  }
  void Write(std::uint32_t linear, std::uint8_t value) {
    assert(Contains(linear));
    Store(linear - kBase, value);
    NextGeneration();
  }
  // A cell (its character, then its attribute) in one write.
  void WriteCell(std::uint32_t linear, std::uint8_t character, std::uint8_t attribute) {
    assert(ContainsWord(linear));
    Store(linear - kBase, character);
    Store(linear + 1 - kBase, attribute);
    NextGeneration();
  }
  // `count` cells from `linear`, all the same, in one write: a cleared row.
  void FillCells(std::uint32_t linear, std::uint32_t count, std::uint8_t character,
                 std::uint8_t attribute) {
    assert(count == 0 || (Contains(linear) && Contains(linear + 2 * count - 1)));
    const std::uint32_t from = linear - kBase;
    const auto first = static_cast<std::uint8_t>(character ^ Blank(from));
    const auto second = static_cast<std::uint8_t>(attribute ^ Blank(from + 1));
    for (std::uint8_t* cell = &bytes_[from]; count > 0; --count, cell += 2) {
      Keep(cell[0], first);
      Keep(cell[1], second);
    }
    NextGeneration();
  }
  // Grows with every write, so a reader can tell that something changed.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  // After the BIOS has set a text mode every cell is a blank in light grey on black. A byte is
  // kept as its difference from that, so the pages read as blanks before they are written and
  // cost the host nothing until then (a door draws on one page of the sixteen).
  static std::uint8_t Blank(std::uint32_t offset) {
    static constexpr std::uint8_t kBlankCell[2] = {0x20, 0x07};  // character, attribute
    return kBlankCell[offset & 1];
  }
  std::uint8_t Load(std::uint32_t offset) const {
    return std::atomic_ref<std::uint8_t>(bytes_[offset]).load(std::memory_order_relaxed) ^
           Blank(offset);
  }
  void Store(std::uint32_t offset, std::uint8_t value) {
    Keep(bytes_[offset], static_cast<std::uint8_t>(value ^ Blank(offset)));
  }
  static void Keep(std::uint8_t& byte, std::uint8_t kept) {
    std::atomic_ref<std::uint8_t>(byte).store(kept, std::memory_order_relaxed);
  }
  void NextGeneration() {
    generation_.store(generation_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  std::optional<ZeroedPages> own_;
  // Reached through atomic_ref only: the host's fresh pages are zero before anyone can see them.
  std::uint8_t* bytes_;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace pc
