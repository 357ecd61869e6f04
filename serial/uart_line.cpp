// Speed and framing, the modem control lines, the break, and the line and modem status.
#include <array>

#include "serial/uart_layer.h"

namespace serial::uart {
namespace {

// Translates between the caller's speed, framing and line settings and the UART's registers,
// keeping copies in the port record. Speed goes through the divisor latches, which are reachable
// only while DLAB is set, so those accesses run with interrupts off. The copies matter elsewhere:
// the handler toggles flow lines in `modemControl`, and close derives its waiting time from
// `baud`. `ModemStatus` answers from the record alone, while `ReadLineStatus` reads the chip.
constexpr std::int32_t kDivisorClock = 115200;
constexpr std::int32_t kLowestBaud = 110;
constexpr std::int32_t kHighestBaud = 115200;
// Bounds the wait in `GetLineParams`, which runs with interrupts off and so cannot time itself by
// the tick count.
constexpr int kTransmitterPolls = 30000;

// LCR parity bits by parity 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space.
constexpr std::array<std::uint8_t, 5> kParityBits{0x00, 0x08, 0x18, 0x28, 0x38};
// Parity by LCR bits 5..3: without bit 3 there is no parity.
constexpr std::array<std::uint8_t, 8> kParityOfBits{0, 1, 0, 2, 0, 3, 0, 4};
constexpr std::uint8_t kFewestDataBits = 5;
constexpr std::uint8_t kMostDataBits = 8;

void WaitFor(UartPorts& uart, std::uint8_t lsrBit) {
  while ((uart.Read(uart_reg::kLsr) & lsrBit) == 0) {
  }
}

}  // namespace

// A `baud` of 0 changes the framing only. A speed out of range is reported before any register is
// written, so the port keeps its old settings.
void SetLineParams(SerialDriver& driver, PortRecord& port, std::int32_t baud, std::uint8_t parity,
                   std::uint8_t dataBits, std::uint8_t stopBits) {
  driver.status = status::kOk;
  UartPorts uart = Registers(driver, port);
  if (baud != 0) {
    if (baud < kLowestBaud || baud > kHighestBaud) {
      ReportError(driver, port, status::kBadBaud);
      return;
    }
    // 9600 baud gives 12, written as 0x0C and 0x00; 110 gives 1047, written as 0x17 and 0x04. The
    // lower speed limit also keeps the quotient within 16 bits.
    const auto divisor = static_cast<std::uint16_t>(kDivisorClock / baud);
    platform::InterruptsOff off(driver.pc.cpu);
    uart.Write(uart_reg::kLcr, lcr::kDlab);
    uart.Write(uart_reg::kDll, static_cast<std::uint8_t>(divisor & 0xFF));
    uart.Write(uart_reg::kDlm, static_cast<std::uint8_t>(divisor >> 8));
    // Writing the previous framing clears DLAB, which brings the data register and IER back before
    // interrupts return.
    uart.Write(uart_reg::kLcr, port.lineControl);
    port.baud = baud;
  }
  // A parity, data-bit or stop-bit value outside its table keeps the framing the port has.
  if (parity >= kParityBits.size()) parity = port.parity;
  if (dataBits < kFewestDataBits || dataBits > kMostDataBits) dataBits = port.dataBits;
  if (stopBits != 1 && stopBits != 2) stopBits = port.stopBits;
  // Even parity, 8 data bits and 1 stop bit give 0x18 | 3 = 0x1B. The replacements above keep the
  // table index in range.
  port.lineControl = static_cast<std::uint8_t>(kParityBits[parity] | (dataBits - kFewestDataBits) |
                                               (stopBits == 2 ? lcr::kTwoStopBits : 0));
  uart.Write(uart_reg::kLcr, port.lineControl);
  port.parity = parity;
  port.dataBits = dataBits;
  port.stopBits = stopBits;
  if (baud != 0) {
    // After a speed change the status copies start afresh, and a byte received around the switch
    // is discarded.
    port.lineStatus = uart.Read(uart_reg::kLsr);
    port.modemStatus = uart.Read(uart_reg::kMsr);
    uart.Read(uart_reg::kRbr);
    uart.Read(uart_reg::kIir);
  }
}

// Reading from the hardware also updates the record, which is how `OpenPort` learns the settings
// it found.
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
    // Lets characters already being sent finish before DLAB is set, but goes on after the last
    // poll even if they have not.
    for (int i = 0; i < kTransmitterPolls; ++i) {
      if ((uart.Read(uart_reg::kLsr) & lsr::kTransmitterEmpty) != 0) break;
    }
    lcrValue = uart.Read(uart_reg::kLcr);
    uart.Write(uart_reg::kLcr, lcr::kDlab);
    dll = uart.Read(uart_reg::kDll);
    dlm = uart.Read(uart_reg::kDlm);
    uart.Write(uart_reg::kLcr, lcrValue);
  }
  // Bytes 0x01 and 0x80 make 384, hence 300 baud. A divisor of 0 is reported as 115200 rather than
  // divided by.
  const int divisor = dlm * 256 + dll;
  baud = divisor == 0 ? kDivisorClock : kDivisorClock / divisor;
  dataBits = static_cast<std::uint8_t>((lcrValue & lcr::kDataBitsMask) + kFewestDataBits);
  stopBits = (lcrValue & lcr::kTwoStopBits) != 0 ? 2 : 1;
  parity = kParityOfBits[(lcrValue & lcr::kParityMask) >> lcr::kParityShift];
  port.baud = baud;
  port.parity = parity;
  port.dataBits = dataBits;
  port.stopBits = stopBits;
}

void SetModemControl(SerialDriver& driver, PortRecord& port, bool dtr, bool rts) {
  driver.status = status::kOk;
  // OUT2 stays set whatever the caller asks for, because on a PC it connects the UART's interrupt
  // output to the interrupt controller.
  const auto value =
      static_cast<std::uint8_t>(mcr::kOut2 | (dtr ? mcr::kDtr : 0) | (rts ? mcr::kRts : 0));
  // The handler writes MCR too when it drops the flow lines.
  platform::InterruptsOff off(driver.pc.cpu);
  port.modemControl = value;
  Registers(driver, port).Write(uart_reg::kMcr, value);
}

void GetModemControl(SerialDriver& driver, PortRecord& port, bool& dtr, bool& rts) {
  driver.status = status::kOk;
  const std::uint8_t value = Registers(driver, port).Read(uart_reg::kMcr);
  dtr = (value & mcr::kDtr) != 0;
  rts = (value & mcr::kRts) != 0;
  port.modemControl = value;
}

void SendBreak(SerialDriver& driver, PortRecord& port) {
  driver.status = status::kOk;
  UartPorts uart = Registers(driver, port);
  const std::uint8_t lcrValue = uart.Read(uart_reg::kLcr);
  platform::InterruptsOff off(driver.pc.cpu);
  // The zero byte times the break: once it has moved to the shift register the break bit goes on,
  // and it comes off when the transmitter is empty. Interrupts are off so that the handler cannot
  // slip in a byte.
  WaitFor(uart, lsr::kThrEmpty);
  uart.Write(uart_reg::kThr, 0x00);
  WaitFor(uart, lsr::kThrEmpty);
  uart.Write(uart_reg::kLcr, static_cast<std::uint8_t>(lcrValue | lcr::kBreak));
  WaitFor(uart, lsr::kTransmitterEmpty);
  uart.Write(uart_reg::kLcr, lcrValue);
}

std::uint8_t ReadLineStatus(SerialDriver& driver, PortRecord& port) {
  port.lineStatus = Registers(driver, port).Read(uart_reg::kLsr);
  return port.lineStatus;
}

std::uint8_t ModemStatus(SerialDriver&, PortRecord& port) {
  return port.modemStatus;
}

}  // namespace serial::uart
