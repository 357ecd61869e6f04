// The COM ports of an ISA PC: where each one's UART answers and which IRQ it raises.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace chips::isa {

struct ComPort {
  std::uint16_t base;  // the UART's first register
  std::uint8_t irq;
};

// COM1 .. COM8 at index 0 .. 7. COM1 and COM3, COM2 and COM4 share their IRQs; COM5 to COM8
// sit on IRQ 3.
inline constexpr std::array<ComPort, 8> kComPorts{{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
    {0x4220, 3},
    {0x4228, 3},
    {0x5220, 3},
    {0x5228, 3},
}};
inline constexpr std::size_t kCom3 = 2;  // the index of COM3
inline constexpr std::size_t kCom4 = 3;

// Where a PS/2 (Micro Channel) puts COM3 and COM4 instead.
inline constexpr ComPort kPs2Com3{0x3220, 3};
inline constexpr ComPort kPs2Com4{0x3228, 3};

}  // namespace chips::isa
