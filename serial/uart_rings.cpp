// The main line's side of the two rings: taking received bytes, queueing bytes to send, the
// counts, and flushing.
#include "serial/uart_layer.h"

namespace serial::uart {
namespace {

constexpr std::uint8_t kNoByte = 0xFF;
// The errors a read reports and clears; a break is the handler's to note.
constexpr std::uint8_t kReportedErrors = lsr::kOverrun | lsr::kParity | lsr::kFraming;
constexpr auto kKeepNonErrorBits = static_cast<std::uint8_t>(~kReportedErrors);

void TooFewBytes(SerialDriver& driver, PortRecord& port, std::uint8_t& ch) {
  ch = kNoByte;
  ReportError(driver, port, Reported(status::kTooFewBytes));
  driver.status = status::kTooFewBytes;
}

// The status that the collected line bits and dropped bytes give, first found first. The bits
// are taken and cleared with no instruction boundary between, so no handler runs there: an
// error it adds later is the next call's to report, never lost between a look and a clear.
std::uint16_t CollectedCondition(PortRecord& port) {
  const std::uint8_t bits = port.lineStatus;
  port.lineStatus = bits & kKeepNonErrorBits;
  std::uint16_t code = status::kOk;
  if ((bits & lsr::kOverrun) != 0) {
    code = status::kOverrun;
  } else if ((bits & lsr::kParity) != 0) {
    code = status::kParity;
  } else if ((bits & lsr::kFraming) != 0) {
    code = status::kFraming;
  }
  if (code == status::kOk && port.overflowCount > 0) {
    port.overflowCount = 0;
    code = status::kBufferFull;
  }
  return code;
}

// Unbuffered: straight to THR when it is empty. Out of line, as the queued byte is the usual.
[[gnu::noinline]] void PutCharToThr(SerialDriver& driver, PortRecord& port, std::uint8_t c) {
  UartPorts uart = Registers(driver, port);
  if ((uart.Read(reg::kLsr) & lsr::kThrEmpty) != 0) {
    uart.Write(reg::kThr, c);
  } else {
    ReportError(driver, port, Reported(status::kBufferFull));
  }
}

}  // namespace

void GetChar(SerialDriver& driver, PortRecord& port, std::uint8_t& ch) {
  driver.status = status::kOk;
  if (port.inCount == 0) {
    TooFewBytes(driver, port, ch);
    return;
  }
  ch = *port.inTail;
  port.inTail = Advance(port.inTail, port.inBuf, port.inEnd);
  --port.inCount;

  const std::uint16_t code = CollectedCondition(port);
  if (code != status::kOk) ReportError(driver, port, Reported(code));

  if (port.flowLines != 0 && port.inputHeld && port.inCount < port.hwLow) {
    platform::InterruptsOff off(driver.pc.cpu);
    port.modemControl ^= port.flowLines;
    Registers(driver, port).Write(reg::kMcr, port.modemControl);
    port.inputHeld = false;
  }
  if (port.swFlowMode != 0 && port.xoffSent && port.inCount < port.xonLow) {
    platform::InterruptsOff off(driver.pc.cpu);
    port.xoffSent = false;
    SendImmediate(driver, port, port.xonChar);
  }
}

void PeekChar(SerialDriver& driver, PortRecord& port, std::uint8_t& ch, std::uint16_t n) {
  driver.status = status::kOk;
  // Position 0 lies before the next byte, which is not in the ring: refused like a position
  // past the newest byte.
  if (n == 0 || port.inCount < n) {
    TooFewBytes(driver, port, ch);
    return;
  }
  const std::size_t offset = static_cast<std::size_t>(port.inTail - port.inBuf) + (n - 1u);
  ch = port.inBuf[offset % port.inSize];
}

void PutChar(SerialDriver& driver, PortRecord& port, std::uint8_t c) {
  driver.status = status::kOk;
  if (!port.bufferedOutput) return PutCharToThr(driver, port, c);
  if (port.outCount >= port.outSize)
    return ReportError(driver, port, Reported(status::kBufferFull));
  platform::InterruptsOff off(driver.pc.cpu);
  *port.outHead = c;
  ++port.outCount;
  port.outHead = Advance(port.outHead, port.outBuf, port.outEnd);
  if (port.txIdle) TransmitNext(driver, port);  // KickTransmit, within this section
}

void KickTransmit(SerialDriver& driver, PortRecord& port) {
  platform::InterruptsOff off(driver.pc.cpu);
  if (port.txIdle) TransmitNext(driver, port);
}

bool CharReady(SerialDriver&, PortRecord& port) {
  return port.inCount > 0;
}

bool OutputReady(SerialDriver& driver, PortRecord& port) {
  if (port.bufferedOutput) return port.outCount < port.outSize;
  return (Registers(driver, port).Read(reg::kLsr) & lsr::kThrEmpty) != 0;
}

void BufferCounts(SerialDriver&, PortRecord& port, std::uint16_t& inFree, std::uint16_t& outFree,
                  std::uint16_t& inUsed, std::uint16_t& outUsed) {
  inUsed = port.inCount;
  outUsed = port.outCount;
  inFree = static_cast<std::uint16_t>(port.inSize - inUsed);
  outFree = static_cast<std::uint16_t>(port.outSize - outUsed);
}

void FlushBuffers(SerialDriver& driver, PortRecord& port, bool input, bool output) {
  // The output ring goes first, so an XON that flushing the input queues still goes out.
  if (output) {
    platform::InterruptsOff off(driver.pc.cpu);
    port.outTail = port.outHead;
    port.outCount = 0;
  }
  if (input) {
    {
      platform::InterruptsOff off(driver.pc.cpu);
      port.inTail = port.inHead;
      port.inCount = 0;
    }
    if (port.inputHeld) {
      port.inputHeld = false;
      const std::uint8_t lines = port.flowLines;
      const std::uint8_t levels = port.flowLineLevels;
      if ((lines & mcr::kDtr) != 0) {
        SetModemControl(driver, port, (levels & mcr::kDtr) != 0,
                        (port.modemControl & mcr::kRts) != 0);
      }
      if ((lines & mcr::kRts) != 0) {
        SetModemControl(driver, port, (port.modemControl & mcr::kDtr) != 0,
                        (levels & mcr::kRts) != 0);
      }
    }
    if (port.swFlowMode != 0 && port.xoffSent) {
      port.xoffSent = false;
      PutChar(driver, port, port.xonChar);
    }
  }
}

}  // namespace serial::uart
