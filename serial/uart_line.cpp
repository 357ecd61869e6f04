// Speed and framing, the modem control lines, the break, and the line and modem status.
#include <array>

#include "serial/uart_layer.h"

namespace serial::uart {
namespace {

constexpr auto kDivisorClock = static_cast<std::int32_t>(reg::kDivisorClockHz);
constexpr std::int32_t kLowestBaud = 110;
constexpr std::int32_t kHighestBaud = kDivisorClock;  // divisor 1
// Bounds the wait in GetLineParams by a number of LSR reads, not by a time, so its length depends
// on the speed of the port I/O.
constexpr int kTransmitterPolls = 30000;

// LCR parity bits by parity 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space.
constexpr std::array<std::uint8_t, 5> kParityBits{
    0,
    lcr::kParityEnable,
    lcr::kParityEnable | lcr::kEvenParity,
    lcr::kParityEnable | lcr::kStickParity,
    lcr::kParityEnable | lcr::kEvenParity | lcr::kStickParity,
};
// Parity by LCR bits 5..3: without bit 3 there is no parity.
constexpr std::array<std::uint8_t, 8> kParityOfBits{0, 1, 0, 2, 0, 3, 0, 4};
using lcr::kFewestDataBits;
constexpr std::uint8_t kMostDataBits = 8;

// Polls with no limit. SendBreak calls it with interrupts off, so the bit has to come from the
// UART alone, not from anything the handler does.
void WaitFor(UartPorts& uart, std::uint8_t lsrBit) {
  while ((uart.Read(reg::kLsr) & lsrBit) == 0) {
  }
}

}  // namespace

// A baud of 0 leaves the speed alone and sets only the framing. A speed out of range ends the call
// before any register is written, so the framing stays as it was too.
void SetLineParams(SerialDriver& driver, PortRecord& port, std::int32_t baud, std::uint8_t parity,
                   std::uint8_t dataBits, std::uint8_t stopBits) {
  driver.status = status::kOk;
  UartPorts uart = Registers(driver, port);
  if (baud != 0) {
    if (baud < kLowestBaud || baud > kHighestBaud) {
      ReportError(driver, port, status::kBadBaud);
      return;
    }
    // The division drops the remainder. With a clock of 115200, 9600 gives 12, and the lowest
    // speed, 110, gives 1047, written as low byte 23 and high byte 4.
    const auto divisor = static_cast<std::uint16_t>(kDivisorClock / baud);
    // While DLAB is set, the offsets of RBR/THR and IER reach the divisor latch instead. A handler
    // running here would take divisor bytes for data or overwrite the speed, so interrupts stay
    // off until LCR is written back.
    platform::InterruptsOff off(driver.pc.cpu);
    uart.Write(reg::kLcr, lcr::kDlab);
    uart.Write(reg::kDll, static_cast<std::uint8_t>(divisor & 0xFF));
    uart.Write(reg::kDlm, static_cast<std::uint8_t>(divisor >> 8));
    uart.Write(reg::kLcr, port.lineControl);
    port.baud = baud;
  }
  // A parity, data-bit or stop-bit value outside its table keeps the framing the port has.
  if (parity >= kParityBits.size()) parity = port.parity;
  if (dataBits < kFewestDataBits || dataBits > kMostDataBits) dataBits = port.dataBits;
  if (stopBits != 1 && stopBits != 2) stopBits = port.stopBits;
  // Seven data bits, even parity and two stop bits give 18h | 02h | 04h = 1Eh.
  port.lineControl = static_cast<std::uint8_t>(kParityBits[parity] | (dataBits - kFewestDataBits) |
                                               (stopBits == 2 ? lcr::kTwoStopBits : 0));
  uart.Write(reg::kLcr, port.lineControl);
  port.parity = parity;
  port.dataBits = dataBits;
  port.stopBits = stopBits;
  if (baud != 0) {
    // Whatever came in around the change of speed is discarded: both status bytes are replaced,
    // not merged, one received byte is thrown away, and the IIR read clears a pending transmitter
    // interrupt.
    port.lineStatus = uart.Read(reg::kLsr);
    port.modemStatus = uart.Read(reg::kMsr);
    uart.Read(reg::kRbr);
    uart.Read(reg::kIir);
  }
}

void GetLineParams(SerialDriver& driver, PortRecord& port, std::int32_t& baud, std::uint8_t& parity,
                   std::uint8_t& dataBits, std::uint8_t& stopBits, bool fromHardware) {
  driver.status = status::kOk;
  if (!fromHardware) {
    baud = port.baud;
    parity = port.parity;
    dataBits = port.dataBits;
    stopBits = port.stopBits;
    return;
  }
  UartPorts uart = Registers(driver, port);
  std::uint8_t lcrValue = 0, dll = 0, dlm = 0;
  {
    platform::InterruptsOff off(driver.pc.cpu);
    // Setting DLAB below writes zeros to the framing bits for a moment, which could spoil a
    // character still being shifted out. After the last poll the read goes ahead anyway.
    for (int i = 0; i < kTransmitterPolls; ++i) {
      if ((uart.Read(reg::kLsr) & lsr::kTransmitterEmpty) != 0) break;
    }
    lcrValue = uart.Read(reg::kLcr);
    uart.Write(reg::kLcr, lcr::kDlab);
    dll = uart.Read(reg::kDll);
    dlm = uart.Read(reg::kDlm);
    uart.Write(reg::kLcr, lcrValue);
  }
  const int divisor = dlm * 256 + dll;
  // A divisor of 0 would fault the division, so it is reported as the highest speed.
  baud = divisor == 0 ? kDivisorClock : kDivisorClock / divisor;
  dataBits = static_cast<std::uint8_t>((lcrValue & lcr::kWordLengthMask) + kFewestDataBits);
  stopBits = (lcrValue & lcr::kTwoStopBits) != 0 ? 2 : 1;
  // An LCR of 1Bh has 011 in bits 5..3, index 3, which is parity 2, Even.
  parity = kParityOfBits[(lcrValue & lcr::kParityMask) >> lcr::kParityShift];
  port.baud = baud;
  port.parity = parity;
  port.dataBits = dataBits;
  port.stopBits = stopBits;
}

void SetModemControl(SerialDriver& driver, PortRecord& port, bool dtr, bool rts) {
  driver.status = status::kOk;
  // OUT2 gates the UART's interrupt line on a PC, so it is set whatever the caller asks for;
  // without it the port would go silent.
  const auto value =
      static_cast<std::uint8_t>(mcr::kOut2 | (dtr ? mcr::kDtr : 0) | (rts ? mcr::kRts : 0));
  // The handler writes MCR too when it drops the flow lines.
  platform::InterruptsOff off(driver.pc.cpu);
  port.modemControl = value;
  Registers(driver, port).Write(reg::kMcr, value);
}

void GetModemControl(SerialDriver& driver, PortRecord& port, bool& dtr, bool& rts) {
  driver.status = status::kOk;
  const std::uint8_t value = Registers(driver, port).Read(reg::kMcr);
  dtr = (value & mcr::kDtr) != 0;
  rts = (value & mcr::kRts) != 0;
  port.modemControl = value;
}

void SendBreak(SerialDriver& driver, PortRecord& port) {
  driver.status = status::kOk;
  UartPorts uart = Registers(driver, port);
  const std::uint8_t lcrValue = uart.Read(reg::kLcr);
  platform::InterruptsOff off(driver.pc.cpu);
  // The zero byte times the break. Once THR is empty again the byte is in the shift register, the
  // break bit goes on, and the wait for the whole transmitter to empty holds it for about one
  // character.
  WaitFor(uart, lsr::kThrEmpty);
  uart.Write(reg::kThr, 0x00);
  WaitFor(uart, lsr::kThrEmpty);
  uart.Write(reg::kLcr, static_cast<std::uint8_t>(lcrValue | lcr::kBreak));
  WaitFor(uart, lsr::kTransmitterEmpty);
  uart.Write(reg::kLcr, lcrValue);
}

std::uint8_t ReadLineStatus(SerialDriver& driver, PortRecord& port) {
  port.lineStatus = Registers(driver, port).Read(reg::kLsr);
  return port.lineStatus;
}

// Answers from the record because reading MSR clears its delta bits; the handler has already
// gathered them there.
std::uint8_t ModemStatus(SerialDriver&, PortRecord& port) {
  return port.modemStatus;
}

}  // namespace serial::uart
