// The register map of the PC UARTs (8250, 16450, 16550, 16550A) and the 8259A ports the driver
// programs, with the bits it uses grouped under their register.
#pragma once

#include <cstdint>

#include "platform/port_io.h"

namespace serial {

// Offsets from the UART's base address.
namespace uart_reg {
inline constexpr std::uint16_t kRbr = 0;  // read, DLAB 0: received byte
inline constexpr std::uint16_t kThr = 0;  // write, DLAB 0: byte to send
inline constexpr std::uint16_t kDll = 0;  // DLAB 1: divisor latch low
inline constexpr std::uint16_t kIer = 1;  // DLAB 0: interrupt enable
inline constexpr std::uint16_t kDlm = 1;  // DLAB 1: divisor latch high
inline constexpr std::uint16_t kIir = 2;  // read: interrupt identification
inline constexpr std::uint16_t kFcr = 2;  // write: FIFO control
inline constexpr std::uint16_t kLcr = 3;  // line control
inline constexpr std::uint16_t kMcr = 4;  // modem control
inline constexpr std::uint16_t kLsr = 5;  // line status
inline constexpr std::uint16_t kMsr = 6;  // modem status
inline constexpr std::uint16_t kScr = 7;  // scratch (not on an 8250B)
}  // namespace uart_reg

namespace ier {
inline constexpr std::uint8_t kReceived = 0x01;
inline constexpr std::uint8_t kTransmitterEmpty = 0x02;
inline constexpr std::uint8_t kLineStatus = 0x04;
inline constexpr std::uint8_t kModemStatus = 0x08;
inline constexpr std::uint8_t kNormal = kReceived | kLineStatus | kModemStatus;  // 0Dh
inline constexpr std::uint8_t kAll = kNormal | kTransmitterEmpty;                // 0Fh
inline constexpr std::uint8_t kReserved = 0xF0;
}  // namespace ier

namespace iir {
inline constexpr std::uint8_t kNothingPending = 0x01;
inline constexpr std::uint8_t kSourceMask = 0x06;  // bits 2..1
inline constexpr std::uint8_t kModemStatus = 0x00;
inline constexpr std::uint8_t kTransmitterEmpty = 0x02;
inline constexpr std::uint8_t kReceived = 0x04;
inline constexpr std::uint8_t kLineStatus = 0x06;
inline constexpr std::uint8_t kReserved = 0x30;
inline constexpr std::uint8_t kFifoMask = 0xC0;      // bits 7..6
inline constexpr std::uint8_t kFifoUsable = 0xC0;    // 11b: 16550A
inline constexpr std::uint8_t kFifoUnusable = 0x80;  // 10b: 16550
}  // namespace iir

namespace fcr {
inline constexpr std::uint8_t kOff = 0x00;
inline constexpr std::uint8_t kEnable = 0x01;
inline constexpr std::uint8_t kTrigger1 = 0x01;
inline constexpr std::uint8_t kTrigger4 = 0x41;
inline constexpr std::uint8_t kTrigger8 = 0x81;
inline constexpr std::uint8_t kTrigger14 = 0xC1;
}  // namespace fcr

namespace lcr {
inline constexpr std::uint8_t kDataBitsMask = 0x03;
inline constexpr std::uint8_t kTwoStopBits = 0x04;
inline constexpr std::uint8_t kParityMask = 0x38;  // bits 5..3
inline constexpr int kParityShift = 3;
inline constexpr std::uint8_t kBreak = 0x40;
inline constexpr std::uint8_t kDlab = 0x80;
}  // namespace lcr

namespace mcr {
inline constexpr std::uint8_t kDtr = 0x01;
inline constexpr std::uint8_t kRts = 0x02;
inline constexpr std::uint8_t kOut2 = 0x08;  // gates the UART's interrupt line to the 8259
inline constexpr std::uint8_t kReserved = 0xE0;
}  // namespace mcr

namespace lsr {
inline constexpr std::uint8_t kDataReady = 0x01;
inline constexpr std::uint8_t kOverrun = 0x02;
inline constexpr std::uint8_t kParity = 0x04;
inline constexpr std::uint8_t kFraming = 0x08;
inline constexpr std::uint8_t kBreak = 0x10;
inline constexpr std::uint8_t kThrEmpty = 0x20;
inline constexpr std::uint8_t kTransmitterEmpty = 0x40;
inline constexpr std::uint8_t kErrorBits = kOverrun | kParity | kFraming;
}  // namespace lsr

namespace msr {
inline constexpr std::uint8_t kKeptDeltas = 0x0B;  // CTS, DSR and DCD changed
inline constexpr std::uint8_t kCts = 0x10;
inline constexpr std::uint8_t kDsr = 0x20;
inline constexpr std::uint8_t kDcd = 0x80;
}  // namespace msr

// The two 8259A interrupt controllers.
namespace pic {
inline constexpr std::uint16_t kMasterCommand = 0x20;
inline constexpr std::uint16_t kMasterMask = 0x21;
inline constexpr std::uint16_t kSlaveCommand = 0xA0;
inline constexpr std::uint16_t kSlaveMask = 0xA1;
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;  // non-specific
inline constexpr std::uint8_t kCascadeIrq = 2;         // the slave feeds master input 2
inline constexpr std::uint8_t kFirstSlaveIrq = 8;
}  // namespace pic

// One UART's registers, with the recovery delay after every access.
class UartPorts {
 public:
  UartPorts(platform::PortIo& io, std::uint16_t base) : io_(io), base_(base) {}
  std::uint8_t Read(std::uint16_t reg) {
    const std::uint8_t value = io_.In(static_cast<std::uint16_t>(base_ + reg));
    io_.IoDelay();
    return value;
  }
  void Write(std::uint16_t reg, std::uint8_t value) {
    io_.Out(static_cast<std::uint16_t>(base_ + reg), value);
    io_.IoDelay();
  }

 private:
  platform::PortIo& io_;
  std::uint16_t base_;
};

}  // namespace serial
