// The fixed places of a PC BIOS: the data area's timer tick count, the day it counts, and the
// ROM's model byte and system configuration table.
#pragma once

#include <cstdint>

namespace chips::bios {

// The tick count at 0040:006Ch, a double word that the timer interrupt moves on: it runs from
// 0 to kTicksPerDay - 1 and starts again at midnight.
inline constexpr std::uint16_t kDataSegment = 0x0040;
inline constexpr std::uint16_t kTickCountLow = 0x006C;   // word
inline constexpr std::uint16_t kTickCountHigh = 0x006E;  // word
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;  // 1573040, the BIOS's own figure

// The ROM BIOS: the model byte at F000:FFFEh.
inline constexpr std::uint16_t kRomSegment = 0xF000;
inline constexpr std::uint16_t kModelByteOffset = 0xFFFE;
inline constexpr std::uint8_t kModelAt = 0xFC;  // the AT and its successors, the PS/2s among them

// INT 15h AX=C000h: the system configuration table at ES:BX, carry clear.
inline constexpr std::uint16_t kGetSystemConfiguration = 0xC000;
namespace config_table {
inline constexpr std::uint16_t kModel = 2;     // byte: the model byte
inline constexpr std::uint16_t kSubmodel = 3;  // byte
}  // namespace config_table

}  // namespace chips::bios
