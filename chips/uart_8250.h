// The PC serial port's UART, 8250B, 16450, 16550 and 16550A, as the PC16550D and 8250 data
// sheets name it: each register's offset from the base address, tagged with the accesses that
// reach it and the DLAB setting it needs, and each register's bits under it.
#pragma once

#include <cstdint>

namespace chips::uart {

enum class Access : std::uint8_t { kRead, kWrite, kReadWrite };
enum class Dlab : std::uint8_t {
  kOff,  // LCR bit 7 clear
  kOn,   // LCR bit 7 set
  kAny,  // DLAB changes offsets 0 and 1 only
};

struct Register {
  std::uint16_t offset;
  Access access;
  Dlab dlab;
};

inline constexpr Register kRbr{0, Access::kRead, Dlab::kOff};       // receiver buffer
inline constexpr Register kThr{0, Access::kWrite, Dlab::kOff};      // transmitter holding
inline constexpr Register kDll{0, Access::kReadWrite, Dlab::kOn};   // divisor latch, low byte
inline constexpr Register kIer{1, Access::kReadWrite, Dlab::kOff};  // interrupt enable
inline constexpr Register kDlm{1, Access::kReadWrite, Dlab::kOn};   // divisor latch, high byte
inline constexpr Register kIir{2, Access::kRead, Dlab::kAny};       // interrupt identification
inline constexpr Register kFcr{2, Access::kWrite, Dlab::kAny};      // FIFO control (16550 on)
inline constexpr Register kLcr{3, Access::kReadWrite, Dlab::kAny};  // line control
inline constexpr Register kMcr{4, Access::kReadWrite, Dlab::kAny};  // modem control
inline constexpr Register kLsr{5, Access::kRead, Dlab::kAny};       // line status
inline constexpr Register kMsr{6, Access::kRead, Dlab::kAny};       // modem status
inline constexpr Register kScr{7, Access::kReadWrite, Dlab::kAny};  // scratch (not on an 8250B)
inline constexpr std::uint16_t kRegisterCount = 8;  // the ports a UART answers from its base

namespace ier {
inline constexpr std::uint8_t kReceivedData = 0x01;  // and, in FIFO mode, the character timeout
inline constexpr std::uint8_t kThrEmpty = 0x02;
inline constexpr std::uint8_t kLineStatus = 0x04;
inline constexpr std::uint8_t kModemStatus = 0x08;
inline constexpr std::uint8_t kReserved = 0xF0;  // read 0 whatever was written
inline constexpr std::uint8_t kWritable = static_cast<std::uint8_t>(~kReserved);
}  // namespace ier

namespace iir {
inline constexpr std::uint8_t kNothingPending = 0x01;  // bit 0 clear: an interrupt is pending
// Bits 3-0: the pending source that is served first, from the highest priority down.
inline constexpr std::uint8_t kIdentificationMask = 0x0F;
inline constexpr std::uint8_t kLineStatus = 0x06;        // highest
inline constexpr std::uint8_t kReceivedData = 0x04;      // at the trigger level
inline constexpr std::uint8_t kCharacterTimeout = 0x0C;  // FIFO mode only; as high as 04h
inline constexpr std::uint8_t kThrEmpty = 0x02;
inline constexpr std::uint8_t kModemStatus = 0x00;  // lowest
// Bits 2-1 alone: the priority level, where a character timeout reads as received data.
inline constexpr std::uint8_t kPriorityMask = 0x06;
inline constexpr std::uint8_t kReserved = 0x30;      // read 0, also after FCR E1h
inline constexpr std::uint8_t kFifoMask = 0xC0;      // bits 7-6 with the FIFO on:
inline constexpr std::uint8_t kFifoUsable = 0xC0;    // 11b, a 16550A
inline constexpr std::uint8_t kFifoUnusable = 0x80;  // 10b, a 16550, whose FIFO is unreliable
}  // namespace iir

namespace fcr {
inline constexpr std::uint8_t kEnable = 0x01;  // must be set for the other bits to act
inline constexpr std::uint8_t kClearReceive = 0x02;
inline constexpr std::uint8_t kClearTransmit = 0x04;
inline constexpr std::uint8_t kDmaMode = 0x08;
inline constexpr unsigned kTriggerShift = 6;  // bits 7-6: the receive trigger level
inline constexpr std::uint8_t kTrigger1 = 0x00;
inline constexpr std::uint8_t kTrigger4 = 0x40;
inline constexpr std::uint8_t kTrigger8 = 0x80;
inline constexpr std::uint8_t kTrigger14 = 0xC0;
}  // namespace fcr

namespace lcr {
inline constexpr std::uint8_t kWordLengthMask = 0x03;  // data bits - 5
inline constexpr std::uint8_t kFewestDataBits = 5;
inline constexpr std::uint8_t kTwoStopBits = 0x04;  // 1.5 with 5 data bits
inline constexpr std::uint8_t kParityEnable = 0x08;
inline constexpr std::uint8_t kEvenParity = 0x10;
inline constexpr std::uint8_t kStickParity = 0x20;  // parity bit 1 (mark) or, even, 0 (space)
inline constexpr std::uint8_t kParityMask = 0x38;   // bits 5-3
inline constexpr unsigned kParityShift = 3;
inline constexpr std::uint8_t kBreak = 0x40;        // the line held at space
inline constexpr std::uint8_t kDlab = 0x80;         // offsets 0 and 1 reach the divisor latch
inline constexpr std::uint8_t kFramingBits = 0x7F;  // all but DLAB
}  // namespace lcr

namespace mcr {
inline constexpr std::uint8_t kDtr = 0x01;
inline constexpr std::uint8_t kRts = 0x02;
inline constexpr std::uint8_t kOut1 = 0x04;
inline constexpr std::uint8_t kOut2 = 0x08;  // on a PC: enables the IRQ driver to the 8259
inline constexpr std::uint8_t kLoopback = 0x10;
inline constexpr std::uint8_t kReserved = 0xE0;  // read 0 whatever was written
inline constexpr std::uint8_t kWritable = static_cast<std::uint8_t>(~kReserved);
}  // namespace mcr

namespace lsr {
inline constexpr std::uint8_t kDataReady = 0x01;
inline constexpr std::uint8_t kOverrun = 0x02;
inline constexpr std::uint8_t kParity = 0x04;
inline constexpr std::uint8_t kFraming = 0x08;
inline constexpr std::uint8_t kBreak = 0x10;
inline constexpr std::uint8_t kThrEmpty = 0x20;  // THRE: THR, or the transmit FIFO, is empty
inline constexpr std::uint8_t kTransmitterEmpty = 0x40;  // TEMT: the shift register too
inline constexpr std::uint8_t kFifoError = 0x80;         // an erroneous byte is in the FIFO
// Bits 1-4: the line-status interrupt's conditions, cleared by reading LSR.
inline constexpr std::uint8_t kErrorBits = kOverrun | kParity | kFraming | kBreak;
}  // namespace lsr

namespace msr {
inline constexpr std::uint8_t kDeltaCts = 0x01;
inline constexpr std::uint8_t kDeltaDsr = 0x02;
inline constexpr std::uint8_t kTrailingRi = 0x04;  // RI went from 1 to 0
inline constexpr std::uint8_t kDeltaDcd = 0x08;
inline constexpr std::uint8_t kDeltaBits = 0x0F;  // cleared by reading MSR
inline constexpr std::uint8_t kCts = 0x10;
inline constexpr std::uint8_t kDsr = 0x20;
inline constexpr std::uint8_t kRi = 0x40;
inline constexpr std::uint8_t kDcd = 0x80;
}  // namespace msr

// The divisor latch divides the PC's 1.8432 MHz crystal by 16 and by the divisor: divisor 1 is
// 115200 bit/s.
inline constexpr std::uint32_t kDivisorClockHz = 115200;

}  // namespace chips::uart
