// The BIOS: its software interrupts INT 10h (video) and INT 15h (system services), and the
// timer tick count it keeps in its data area.
#pragma once

#include <cstdint>

#include "chips/pc_bios.h"
#include "platform/memory.h"

namespace platform {

// The BIOS day: the timer tick count at 0040:006Ch runs from 0 to kTicksPerDay - 1, about 18.2
// ticks a second, and starts again at 0 at midnight.
inline constexpr std::int32_t kTicksPerDay = chips::bios::kTicksPerDay;

// The tick count, read in one access: the timer interrupt cannot carry from the low word into
// the high word in the middle of it. One reading of the clock, where a word at a time took three
// (high, low, high again); the poll takes a dozen stamps on its way to the caller's answer.
inline std::int32_t ReadTickCount(Memory& memory) {
  return static_cast<std::int32_t>(memory.Read32(kBiosDataSegment, kTickCountLow));
}

// The registers a BIOS call takes and gives back. Byte halves are reached through the helpers.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, es = 0;
  bool carry = false;

  static std::uint8_t High(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
  static std::uint8_t Low(std::uint16_t r) { return static_cast<std::uint8_t>(r & 0xFF); }
  static std::uint16_t Pair(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
  }
};

class Bios {
 public:
  virtual ~Bios() = default;

  // INT 10h. Services used here: 01h cursor type, 02h cursor position, 0Fh video mode,
  // and the adapter identification calls 1A00h/1C00h, 1200h BL=32h and 12h BL=10h.
  virtual void Video(Registers& regs) = 0;
  // INT 15h. Service used here: C000h, the system configuration table at ES:BX.
  virtual void System(Registers& regs) = 0;
};

// INT 10h service numbers (AH) and their register use.
namespace video_service {
inline constexpr std::uint8_t kSetCursorType = 0x01;      // CH start line, CL end line
inline constexpr std::uint8_t kSetCursorPosition = 0x02;  // BH page, DH row, DL column (0-based)
inline constexpr std::uint8_t kGetVideoMode = 0x0F;       // AL mode, AH columns, BH page
}  // namespace video_service

}  // namespace platform
