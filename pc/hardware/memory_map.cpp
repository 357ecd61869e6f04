/*
 * Decides for each access whether the live clock, text video memory or the plain byte store
 * answers. A segment and offset pair becomes a linear address; ReadLinear and WriteLinear then
 * pick the target byte by byte, and the wider methods fall back on them after the cases that must
 * be taken whole. Writes to the tick count, and from the ROM's start upward, are dropped.
 */
#include "pc/hardware/memory_map.h"

namespace pc {
namespace {

constexpr std::uint32_t kMegabyte = 0x100000;
constexpr std::uint32_t kTickCount =  // four bytes
    MemoryMap::Linear(chips::bios::kDataSegment, chips::bios::kTickCountLow);
constexpr std::uint32_t kRomStart = MemoryMap::Linear(chips::bios::kRomSegment, 0);
constexpr std::uint32_t kModelByte =
    MemoryMap::Linear(chips::bios::kRomSegment, chips::bios::kModelByteOffset);

}  // namespace

// video_ points into bytes_, so bytes_ must be declared, and thus built, first.
MemoryMap::MemoryMap(TickClock& clock)
    : clock_(clock), bytes_(kMegabyte + 0x10000), video_(&bytes_[VideoMemory::kBase]) {
  const std::uint32_t table = Linear(platform::kRomBiosSegment, kConfigTableOffset);
  std::uint8_t config[] = {8, 0, 0, 0, 0, 0x70, 0, 0, 0, 0};
  config[chips::bios::config_table::kModel] = chips::bios::kModelAt;
  config[chips::bios::config_table::kSubmodel] = kSubmodelAt;
  for (std::uint32_t i = 0; i < sizeof config; ++i) bytes_[table + i] = config[i];
  // Stored directly, because WriteLinear refuses ROM addresses.
  bytes_[kModelByte] = chips::bios::kModelAt;
}

// The tick count is read at the moment of each access, as the timer interrupt would have left
// it: the two halves of one count may come from different moments.
std::uint8_t MemoryMap::ReadLinear(std::uint32_t address) {
  address %= kMegabyte + 0x10000;
  // Below the count the unsigned difference wraps high, so this one test covers both ends; at byte
  // 1 a count of 12345h reads as 23h.
  if (address - kTickCount < 4) {
    const std::uint32_t ticks = clock_.Ticks();
    return static_cast<std::uint8_t>(ticks >> (8 * (address - kTickCount)));
  }
  if (VideoMemory::Contains(address)) return video_.Read(address);
  return bytes_[address];
}

void MemoryMap::WriteLinear(std::uint32_t address, std::uint8_t value) {
  address %= kMegabyte + 0x10000;
  if (VideoMemory::Contains(address)) {
    video_.Write(address, value);
  } else if (address < kRomStart && address - kTickCount >= 4) {
    bytes_[address] = value;
  }
}

std::uint8_t MemoryMap::Read8(std::uint16_t segment, std::uint16_t offset) {
  return ReadLinear(Linear(segment, offset));
}

std::uint16_t MemoryMap::Read16(std::uint16_t segment, std::uint16_t offset) {
  const std::uint32_t address = Linear(segment, offset);
  // A word that is exactly one half of the count takes both bytes from a single clock reading.
  if (address == kTickCount || address == kTickCount + 2) {
    const std::uint32_t ticks = clock_.Ticks();
    return static_cast<std::uint16_t>(address == kTickCount ? ticks : ticks >> 16);
  }
  return static_cast<std::uint16_t>(ReadLinear(address) | ReadLinear(address + 1) << 8);
}

std::uint32_t MemoryMap::Read32(std::uint16_t segment, std::uint16_t offset) {
  const std::uint32_t address = Linear(segment, offset);
  if (address == kTickCount) return clock_.Ticks();  // the whole count at one moment
  // The offset wraps within the segment: a read at FFFEh takes its high word from offset 0.
  const auto high = Read16(segment, static_cast<std::uint16_t>(offset + 2));
  return Read16(segment, offset) | std::uint32_t{high} << 16;
}

void MemoryMap::Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  WriteLinear(Linear(segment, offset), value);
}

void MemoryMap::Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  const std::uint32_t address = Linear(segment, offset);
  // A text cell, the most written word, reaches video memory in one write.
  if (VideoMemory::ContainsWord(address)) {
    video_.WriteCell(address, static_cast<std::uint8_t>(value),
                     static_cast<std::uint8_t>(value >> 8));
    return;
  }
  // Each byte is routed by itself, so a word across an edge of video memory or ROM may be stored
  // in part.
  WriteLinear(address, static_cast<std::uint8_t>(value));
  WriteLinear(address + 1, static_cast<std::uint8_t>(value >> 8));
}

}  // namespace pc
