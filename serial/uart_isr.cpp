// The UART interrupt handler: four entries, one per interrupt slot, each serving the port in
// the PortTable slot of the same number; and the transmit steps it shares with the main line.
#include <array>

#include "serial/uart_layer.h"

namespace serial::uart {
namespace {

using software_flow::kObeyCaller;
using software_flow::kPaceInput;
constexpr std::uint8_t kFlowLineBits = mcr::kDtr | mcr::kRts;
// The deltas an MSR read adds to those still unreported; the trailing edge of RI is not kept.
constexpr std::uint8_t kKeptDeltas = msr::kDeltaCts | msr::kDeltaDsr | msr::kDeltaDcd;

// SendImmediate's steps, inline where the handler sends the ring's next byte.
[[gnu::always_inline]] inline void SendWhenThrEmpty(SerialDriver& driver, PortRecord& port,
                                                    std::uint8_t byte) {
  if (port.thrIntEnabled) port.txIdle = false;
  UartPorts uart = Registers(driver, port);
  while ((uart.Read(reg::kLsr) & lsr::kThrEmpty) == 0) {
  }
  uart.Write(reg::kThr, byte);
}

void ModemStatusChanged(SerialDriver& driver, PortRecord& port, UartPorts& uart) {
  const std::uint8_t msrValue = uart.Read(reg::kMsr);
  port.modemStatus = static_cast<std::uint8_t>(msrValue | (port.modemStatus & kKeptDeltas));
  // A change of CTS or DSR may release held output.
  if (port.outCount != 0) TransmitNext(driver, port);
}

void TransmitterEmpty(SerialDriver& driver, PortRecord& port, UartPorts& uart) {
  port.txIdle = true;
  port.lineStatus |= uart.Read(reg::kLsr);
  if (port.outCount != 0 && port.txHold == tx_hold::kNone) {
    TransmitNext(driver, port);
  } else {
    uart.Write(reg::kIer, kNormalInterrupts);
    port.thrIntEnabled = false;
  }
}

void LineStatusChanged(PortRecord& port, UartPorts& uart) {
  const std::uint8_t lsrValue = uart.Read(reg::kLsr);
  port.lineStatus |= lsrValue;
  if ((lsrValue & lsr::kBreak) != 0) port.breakReceived = true;
}

// Takes received bytes while the FIFO has any (one byte without a FIFO).
void Receive(SerialDriver& driver, PortRecord& port, UartPorts& uart, std::uint8_t iirValue) {
  for (;;) {
    const std::uint8_t c = uart.Read(reg::kRbr);
    port.lastRx = c;
    const std::uint8_t mode = port.swFlowMode;
    const bool flowByte = (mode & kObeyCaller) != 0 && (c == port.xoffChar || c == port.xonChar);
    if (flowByte) {
      if (c == port.xoffChar) {
        port.xoffReceived = true;
      } else {
        port.xoffReceived = false;
        if (port.outCount != 0) TransmitNext(driver, port);
      }
    } else {
      const std::uint16_t waiting = port.inCount;
      if ((mode & kPaceInput) != 0 && waiting >= port.xoffHigh && !port.xoffSent) {
        port.xoffSent = true;
        SendImmediate(driver, port, port.xoffChar);
      }
      if ((port.flowLines & kFlowLineBits) != 0 && waiting >= port.hwHigh && !port.inputHeld) {
        port.modemControl ^= port.flowLines;
        port.inputHeld = true;
        uart.Write(reg::kMcr, port.modemControl);
      }
      if (waiting >= port.inSize) {
        // The ring is full: the byte is dropped and counted, and the rest waits in the UART.
        ++port.overflowCount;
        return;
      }
      *port.inHead = c;
      port.inHead = Advance(port.inHead, port.inBuf, port.inEnd);
      ++port.inCount;  // after the store: GetChar reads the byte once it sees the count
    }
    if ((iirValue & iir::kFifoMask) == 0) return;
    const std::uint8_t lsrValue = uart.Read(reg::kLsr);
    port.lineStatus |= lsrValue;
    if ((lsrValue & lsr::kDataReady) == 0) return;
  }
}

void ServiceInterrupt(SerialDriver& driver, int slot) {
  PortRecord& port = *driver.portTable[slot - 1];
  UartPorts uart = Registers(driver, port);
  std::uint8_t iirValue = uart.Read(reg::kIir);
  while ((iirValue & iir::kNothingPending) == 0) {
    switch (iirValue & iir::kPriorityMask) {
      case iir::kModemStatus:
        ModemStatusChanged(driver, port, uart);
        break;
      case iir::kThrEmpty:
        TransmitterEmpty(driver, port, uart);
        break;
      case iir::kReceivedData:
        Receive(driver, port, uart, iirValue);
        break;
      default:
        LineStatusChanged(port, uart);
        break;
    }
    iirValue = uart.Read(reg::kIir);
  }

  platform::PortIo& io = driver.pc.ports;
  if ((port.options & port_option::kSlaveIrq) != 0) {
    io.Out(pic::kSlaveCommand, pic::ocw2::kNonSpecificEoi);
  }
  io.Out(pic::kMasterCommand, pic::ocw2::kNonSpecificEoi);

  // The 8259 takes edges: dropping and raising the enables makes a condition that became
  // pending meanwhile raise the line again. An 8250B is left alone.
  if (!port.is8250B) {
    const std::uint8_t enabled = uart.Read(reg::kIer);
    uart.Write(reg::kIer, 0);
    uart.Write(reg::kIer, enabled);
  }
}

template <int Slot>
void Entry(void* context) {
  ServiceInterrupt(*static_cast<SerialDriver*>(context), Slot);
}

constexpr std::array<void (*)(void*), kInterruptSlots> kEntries{&Entry<1>, &Entry<2>, &Entry<3>,
                                                                &Entry<4>};

}  // namespace

platform::InterruptVector HandlerEntry(SerialDriver& driver, std::uint8_t intSlot) {
  return {kEntries[intSlot - 1], &driver};
}

void TransmitNext(SerialDriver& driver, PortRecord& port) {
  if (((port.modemStatus ^ port.ctsDsrLevels) & port.ctsDsrMask) != 0) {
    port.txHold = tx_hold::kByModemLines;
    return;
  }
  if ((port.swFlowMode & kObeyCaller) != 0 && port.xoffReceived) {
    port.txHold = tx_hold::kByXoff;
    return;
  }
  Registers(driver, port).Write(reg::kIer, kSendingInterrupts);
  port.thrIntEnabled = true;
  SendWhenThrEmpty(driver, port, *port.outTail);
  port.txHold = tx_hold::kNone;
  --port.outCount;
  port.outTail = Advance(port.outTail, port.outBuf, port.outEnd);
}

void SendImmediate(SerialDriver& driver, PortRecord& port, std::uint8_t byte) {
  SendWhenThrEmpty(driver, port, byte);
}

}  // namespace serial::uart

namespace serial {

// SendImmediate writes THR only once THRE shows it empty, on a FIFO chip the whole transmit FIFO:
// past the ring the UART holds that one byte and the one in its shift register.
std::uint16_t SerialDriver::TransmitterDepth(const PortRecord&) const {
  constexpr std::uint16_t kThrAndShiftRegister = 2;
  return kThrAndShiftRegister;
}

}  // namespace serial
