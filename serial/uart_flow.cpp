// Flow control settings and state: XON/XOFF in software, the modem lines in hardware. The
// steps that act on them run in the handler and in GetChar and FlushBuffers.
#include "serial/uart_layer.h"

namespace serial::uart {
namespace {

// Checks flow control requests and stores them in the port record, where the interrupt handler
// finds them. `Receive` compares the ring's fill with the high marks and `TransmitNext` tests the
// gate masks and the XOFF flag before it sends. Both kinds of flow share the mark check and the
// state coding. No UART register is written here directly; only a resume in `SetFlowChars` can set
// output going.
constexpr std::uint16_t kLowestMark = 10;
using software_flow::kPaceInput;

// Hardware flow flags.
constexpr std::uint16_t kDtrPaces = 0x01;
constexpr std::uint16_t kRtsPaces = 0x02;
constexpr std::uint16_t kDsrGates = 0x04;
constexpr std::uint16_t kCtsGates = 0x08;
// These four flags reverse the level that means "go" for their line; without them it is the high
// level.
constexpr std::uint16_t kDtrAcceptsLow = 0x10;
constexpr std::uint16_t kRtsAcceptsLow = 0x20;
constexpr std::uint16_t kDsrSendsLow = 0x40;
constexpr std::uint16_t kCtsSendsLow = 0x80;

// Both limits are inclusive. With `inSize` 100, marks 80 and 20 pass, as do 100 and 10, but a low
// mark of 9 fails.
bool MarksValid(const PortRecord& port, std::uint16_t high, std::uint16_t low) {
  return high >= kLowestMark && high <= port.inSize && low >= kLowestMark && low <= high;
}

// 0 off; 4 both held, 3 and 2 one of them, 1 neither.
std::uint8_t FlowState(bool on, bool inputHeld, bool outputHeld, std::uint8_t onlyInput,
                       std::uint8_t onlyOutput) {
  if (!on) return 0;
  if (inputHeld && outputHeld) return 4;
  if (inputHeld) return onlyInput;
  if (outputHeld) return onlyOutput;
  return 1;
}

}  // namespace

void SetSoftwareFlow(SerialDriver& driver, PortRecord& port, bool enable, std::uint16_t high,
                     std::uint16_t low, std::uint8_t mode) {
  driver.status = status::kOk;
  if (!enable) {
    port.swFlowMode = 0;
    return;
  }
  // Without input pacing the handler does not look at `xoffHigh`, so the marks are then stored
  // unchecked. A refused call leaves the previous settings in force.
  if ((mode & kPaceInput) != 0 && !MarksValid(port, high, low)) {
    ReportError(driver, port, status::kBadThresholds);
    return;
  }
  port.swFlowMode = mode;
  port.xoffHigh = high;
  port.xonLow = low;
  port.xoffReceived = false;
  port.xoffSent = false;
}

std::uint8_t SoftwareFlowState(SerialDriver&, PortRecord& port) {
  return FlowState(port.swFlowMode != 0, port.xoffSent, port.xoffReceived, 3, 2);
}

void SetFlowChars(SerialDriver& driver, PortRecord& port, std::uint8_t xon, std::uint8_t xoff,
                  bool resume) {
  if (resume && port.xoffReceived) {
    port.xoffReceived = false;
    if (port.outCount > 0) KickTransmit(driver, port);
  }
  // Equal characters could not be told apart by the handler, so the old pair stays; a requested
  // resume has been carried out by then.
  if (xon != xoff) {
    port.xonChar = xon;
    port.xoffChar = xoff;
  }
}

void SetHardwareFlow(SerialDriver& driver, PortRecord& port, bool enable, std::uint16_t high,
                     std::uint16_t low, std::uint16_t flags) {
  driver.status = status::kOk;
  if (!enable) {
    port.flowLines = 0;
    port.ctsDsrMask = 0;
    return;
  }
  if (flags == 0) {
    ReportError(driver, port, status::kNoFlowFlags);
    return;
  }
  if (!MarksValid(port, high, low)) {
    ReportError(driver, port, status::kBadThresholds);
    return;
  }
  // Flags 0x0A pace with RTS and gate on CTS, both active high: the gate mask and levels become
  // `kCts`, the lines and their levels `kRts`. Adding 0x80 empties the gate levels, so output runs
  // while CTS is low.
  std::uint8_t gateMask = 0, gateLevels = 0;
  if ((flags & kDsrGates) != 0) {
    gateMask |= msr::kDsr;
    if ((flags & kDsrSendsLow) == 0) gateLevels |= msr::kDsr;
  }
  if ((flags & kCtsGates) != 0) {
    gateMask |= msr::kCts;
    if ((flags & kCtsSendsLow) == 0) gateLevels |= msr::kCts;
  }
  std::uint8_t lines = 0, levels = 0;
  if ((flags & kDtrPaces) != 0) {
    lines |= mcr::kDtr;
    if ((flags & kDtrAcceptsLow) == 0) levels |= mcr::kDtr;
  }
  if ((flags & kRtsPaces) != 0) {
    lines |= mcr::kRts;
    if ((flags & kRtsAcceptsLow) == 0) levels |= mcr::kRts;
  }
  // Stored before the mask, so that an interrupt in between does not test a newly gated line
  // against an old level.
  port.ctsDsrLevels = gateLevels;
  port.ctsDsrMask = gateMask;
  port.flowLineLevels = levels;
  port.flowLines = lines;
  port.hwHigh = high;
  port.hwLow = low;
}

std::uint8_t HardwareFlowState(SerialDriver&, PortRecord& port) {
  const bool on = port.flowLines != 0 || port.ctsDsrMask != 0;
  return FlowState(on, port.inputHeld, port.txHold == tx_hold::kByModemLines, 3, 2);
}

}  // namespace serial::uart
