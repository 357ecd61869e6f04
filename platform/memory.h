// Real-mode memory: the BIOS data area, text video memory and the ROM BIOS.
#pragma once

#include <cstdint>

#include "chips/pc_bios.h"

namespace platform {

// Well-known segments and offsets of a PC.
inline constexpr std::uint16_t kBiosDataSegment = chips::bios::kDataSegment;
inline constexpr std::uint16_t kTickCountLow = chips::bios::kTickCountLow;  // ticks since midnight
inline constexpr std::uint16_t kTickCountHigh = chips::bios::kTickCountHigh;
inline constexpr std::uint16_t kMonoTextSegment = 0xB000;    // video mode 7
inline constexpr std::uint16_t kColourTextSegment = 0xB800;  // every other text mode
inline constexpr std::uint16_t kRomBiosSegment = chips::bios::kRomSegment;
inline constexpr std::uint16_t kModelByteOffset = chips::bios::kModelByteOffset;

class Memory {
 public:
  virtual ~Memory() = default;

  virtual std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) = 0;
  virtual std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) = 0;
  // A double word in one access, as a 32-bit move reads it: no interrupt comes between its
  // halves.
  virtual std::uint32_t Read32(std::uint16_t segment, std::uint16_t offset) = 0;
  virtual void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) = 0;
  // Little-endian, low byte at offset: a text cell is character then attribute.
  virtual void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) = 0;
};

}  // namespace platform
