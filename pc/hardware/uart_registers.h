// The PC serial port's UART (8250, 16450, 16550, 16550A) as its data sheets name it: each
// register's offset from the base address, tagged with the accesses that reach it and the DLAB
// setting it needs, and each register's bits under it.
#pragma once

#include <cstdint>

namespace pc::uart {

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
inline constexpr Register kFcr{2, Access::kWrite, Dlab::kAny};      // FIFO control
inline constexpr Register kLcr{3, Access::kReadWrite, Dlab::kAny};  // line control
inline constexpr Register kMcr{4, Access::kReadWrite, Dlab::kAny};  // modem control
inline constexpr Register kLsr{5, Access::kRead, Dlab::kAny};       // line status
inline constexpr Register kMsr{6, Access::kRead, Dlab::kAny};       // modem status
inline constexpr Register kScr{7, Access::kReadWrite, Dlab::kAny};  // scratch
inline constexpr std::uint16_t kRegisterCount = 8;

namespace ier {
inline constexpr std::uint8_t kReceived = 0x01;  // and, in FIFO mode, the character timeout
inline constexpr std::uint8_t kTransmitEmpty = 0x02;
inline constexpr std::uint8_t kLineStatus = 0x04;
inline constexpr std::uint8_t kModemStatus = 0x08;
inline constexpr std::uint8_t kMask = 0x0F;  // the upper bits read 0
}  // namespace ier

namespace iir {
inline constexpr std::uint8_t kNone = 0x01;  // bit 0 set: nothing pending
inline constexpr std::uint8_t kModemStatus = 0x00;
inline constexpr std::uint8_t kTransmitEmpty = 0x02;
inline constexpr std::uint8_t kReceived = 0x04;
inline constexpr std::uint8_t kLineStatus = 0x06;
inline constexpr std::uint8_t kTimeout = 0x0C;
inline constexpr std::uint8_t kSourceMask = 0x0F;
inline constexpr std::uint8_t kFifoUsable = 0xC0;    // bits 7-6 with the FIFO on: 16550A
inline constexpr std::uint8_t kFifoUnusable = 0x80;  // 16550
}  // namespace iir

namespace fcr {
inline constexpr std::uint8_t kEnable = 0x01;  // must be set for the other bits to act
inline constexpr std::uint8_t kClearReceive = 0x02;
inline constexpr std::uint8_t kClearTransmit = 0x04;
inline constexpr unsigned kTriggerShift = 6;  // bits 7-6: 1, 4, 8 or 14 bytes
}  // namespace fcr

namespace lcr {
inline constexpr std::uint8_t kWordLengthMask = 0x03;  // 0: 5 bits ... 3: 8 bits
inline constexpr std::uint8_t kTwoStopBits = 0x04;
inline constexpr std::uint8_t kParity = 0x08;
inline constexpr std::uint8_t kEvenParity = 0x10;
inline constexpr std::uint8_t kStickParity = 0x20;
inline constexpr std::uint8_t kBreak = 0x40;
inline constexpr std::uint8_t kDlab = 0x80;
inline constexpr std::uint8_t kFramingBits = 0x7F;  // all but DLAB
}  // namespace lcr

namespace mcr {
inline constexpr std::uint8_t kDtr = 0x01;
inline constexpr std::uint8_t kRts = 0x02;
inline constexpr std::uint8_t kOut1 = 0x04;
inline constexpr std::uint8_t kOut2 = 0x08;  // on a PC: enables the IRQ driver
inline constexpr std::uint8_t kLoopback = 0x10;
inline constexpr std::uint8_t kMask = 0x1F;  // bits 7-5 read 0
}  // namespace mcr

namespace lsr {
inline constexpr std::uint8_t kDataReady = 0x01;
inline constexpr std::uint8_t kOverrun = 0x02;
inline constexpr std::uint8_t kParity = 0x04;
inline constexpr std::uint8_t kFraming = 0x08;
inline constexpr std::uint8_t kBreak = 0x10;
inline constexpr std::uint8_t kTransmitEmpty = 0x20;  // THRE: THR or the transmit FIFO empty
inline constexpr std::uint8_t kShiftEmpty = 0x40;     // TEMT: the shift register too
inline constexpr std::uint8_t kFifoError = 0x80;      // an erroneous byte is in the FIFO
inline constexpr std::uint8_t kErrorBits = 0x1E;      // bits 1-4, cleared by reading LSR
}  // namespace lsr

namespace msr {
inline constexpr std::uint8_t kDeltaCts = 0x01;
inline constexpr std::uint8_t kDeltaDsr = 0x02;
inline constexpr std::uint8_t kTrailingRi = 0x04;  // RI went from 1 to 0
inline constexpr std::uint8_t kDeltaDcd = 0x08;
inline constexpr std::uint8_t kDeltaBits = 0x0F;
inline constexpr std::uint8_t kCts = 0x10;
inline constexpr std::uint8_t kDsr = 0x20;
inline constexpr std::uint8_t kRi = 0x40;
inline constexpr std::uint8_t kDcd = 0x80;
}  // namespace msr

inline constexpr std::uint32_t kClockHz = 115200;  // 1.8432 MHz / 16: the speed of divisor 1
// What the BIOS left in the divisor latch: 9600 bit/s. A reset does not touch the latch.
inline constexpr std::uint16_t kDivisorAtPowerOn = 12;

}  // namespace pc::uart
