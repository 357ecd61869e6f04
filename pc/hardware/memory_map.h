// The first megabyte as the program sees it: RAM, the BIOS data area with its live tick count,
// text video memory, and the ROM BIOS with the model byte and the configuration table. All of
// it, video memory too, is one mapping of the host's zeroed pages.
#pragma once

#include <cstdint>
#include <vector>

#include "chips/pc_bios.h"
#include "pc/hardware/tick_clock.h"
#include "pc/hardware/video_memory.h"
#include "pc/host/zeroed_pages.h"
#include "platform/memory.h"

namespace pc {

class MemoryMap final : public platform::Memory {
 public:
  // The ROM's system configuration table, as INT 15h C000h points to it.
  static constexpr std::uint16_t kConfigTableOffset = 0xE6F5;
  static constexpr std::uint8_t kSubmodelAt = 0x01;

  explicit MemoryMap(TickClock& clock);

  VideoMemory& Video() { return video_; }

  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) override;
  std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) override;
  std::uint32_t Read32(std::uint16_t segment, std::uint16_t offset) override;
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override;
  void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) override;

  static constexpr std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
    return (std::uint32_t{segment} << 4) + offset;
  }

 private:
  std::uint8_t ReadLinear(std::uint32_t address);
  void WriteLinear(std::uint32_t address, std::uint8_t value);

  TickClock& clock_;
  ZeroedPages bytes_;  // RAM and ROM contents, 1 MiB plus the wrap; video memory's bytes
  VideoMemory video_;
};

}  // namespace pc
