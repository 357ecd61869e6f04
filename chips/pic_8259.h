// The two cascaded 8259A interrupt controllers of a PC/AT, as the 8259A data sheet names their
// ports and commands, and the vectors a PC BIOS programs them with.
#pragma once

#include <cstdint>

namespace chips::pic {

// The master serves IRQ 0-7, the slave IRQ 8-15 through the master's input 2.
inline constexpr std::uint16_t kMasterCommand = 0x20;  // ICW1, OCW2, OCW3; IRR or ISR reads
inline constexpr std::uint16_t kMasterData = 0x21;     // IMR; ICW2-4 during initialisation
inline constexpr std::uint16_t kSlaveCommand = 0xA0;
inline constexpr std::uint16_t kSlaveData = 0xA1;
inline constexpr std::uint16_t kPortsPerChip = 2;
inline constexpr int kInputsPerChip = 8;
inline constexpr int kIrqCount = 16;
inline constexpr int kCascadeIrq = 2;  // the master input the slave drives
inline constexpr int kFirstSlaveIrq = 8;
inline constexpr int kSpuriousInput = 7;  // the input a request that went away answers as

// ICW1, to a command port: bit 4 starts the initialisation.
namespace icw1 {
inline constexpr std::uint8_t kInitialise = 0x10;
inline constexpr std::uint8_t kSingle = 0x02;  // no slave: ICW3 does not follow
inline constexpr std::uint8_t kNeedsIcw4 = 0x01;
}  // namespace icw1

// ICW2, the first data write after ICW1: the vector of input 0, in bits 7-3.
namespace icw2 {
inline constexpr std::uint8_t kVectorBaseMask = 0xF8;
}  // namespace icw2

namespace icw4 {
inline constexpr std::uint8_t kAutoEoi = 0x02;
}  // namespace icw4

// OCW2, to a command port with bits 4-3 clear: the command in bits 7-5, the level in bits 2-0.
namespace ocw2 {
inline constexpr std::uint8_t kCommandMask = 0xE0;
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;
inline constexpr std::uint8_t kSpecificEoi = 0x60;  // plus the level
inline constexpr std::uint8_t kRotateNonSpecificEoi = 0xA0;
inline constexpr std::uint8_t kRotateSpecificEoi = 0xE0;
inline constexpr std::uint8_t kLevelMask = 0x07;
}  // namespace ocw2

// OCW3, to a command port with bit 3 set and bit 4 clear.
namespace ocw3 {
inline constexpr std::uint8_t kSelect = 0x08;
inline constexpr std::uint8_t kReadRegister = 0x02;  // bit 0 then chooses the register
inline constexpr std::uint8_t kReadIsrBit = 0x01;
inline constexpr std::uint8_t kReadIrr = kSelect | kReadRegister;                // 0Ah
inline constexpr std::uint8_t kReadIsr = kSelect | kReadRegister | kReadIsrBit;  // 0Bh
}  // namespace ocw3

// The vectors a PC BIOS gives the inputs: 08h-0Fh for IRQ 0-7, 70h-77h for IRQ 8-15.
inline constexpr std::uint8_t kMasterVectorBase = 0x08;
inline constexpr std::uint8_t kSlaveVectorBase = 0x70;
constexpr std::uint8_t VectorOf(int irq) {
  return static_cast<std::uint8_t>(irq < kFirstSlaveIrq ? kMasterVectorBase + irq
                                                        : kSlaveVectorBase + irq - kFirstSlaveIrq);
}

}  // namespace chips::pic
