// The tick timer: timed waits on the BIOS tick count, which wraps at midnight, and the wait
// for the output ring to empty.
#include <algorithm>

#include "chips/pc_timer.h"
#include "platform/bios.h"
#include "serial/serial_driver.h"

namespace serial {

// The BIOS keeps the count up to date from its timer interrupt; there is nothing to bind but
// the count's address, which is fixed.
void SerialDriver::StartTimer() {}

std::int32_t SerialDriver::TickCount() {
  return platform::ReadTickCount(pc.memory);
}

void SerialDriver::TimerStart(EventTimer& timer, std::int32_t length) {
  if (length > platform::kTicksPerDay) length = platform::kTicksPerDay;
  timer.start = TickCount();
  timer.expiry = timer.start + length;
}

bool SerialDriver::TimerExpired(EventTimer timer) {
  const std::int32_t now = TickCount();
  if (now > timer.expiry) return true;
  // Midnight has passed since the timer started.
  if (now < timer.start) return now + platform::kTicksPerDay > timer.expiry;
  return false;
}

bool SerialDriver::TimeoutOrAbort(PortRecord& port, EventTimer timer) {
  if (TimerExpired(timer)) {
    status = status::kTimeout;
    return true;
  }
  if (port.abortFunc != nullptr && port.abortFunc()) {
    status = status::kAborted;
    return true;
  }
  return false;
}

void SerialDriver::DrainOutput(PortRecord& port, std::uint16_t limit) {
  status = status::kOk;
  EventTimer timer;
  TimerStart(timer, std::int32_t{limit});
  while (status == status::kOk && port.outCount != 0 && !TimeoutOrAbort(port, timer)) {
    pc.cpu.Halt();  // the transmitter's next interrupt, or the next tick
  }
  const std::uint16_t code = status % kReportedClass;
  if (code == status::kTimeout || code == status::kAborted) ReportError(port, Reported(code));
}

std::int32_t SerialDriver::TicksToSend(const PortRecord& port, std::int64_t bytes) const {
  constexpr std::int64_t kStartBits = 1;
  constexpr std::int64_t kSlowestBaud = 110;
  const std::int64_t baud = port.baud > 0 ? port.baud : kSlowestBaud;
  const std::int64_t bitsPerByte =
      kStartBits + port.dataBits + (port.parity != 0 ? 1 : 0) + port.stopBits;
  // bits / baud seconds at kInputHz / kCountsPerTick ticks a second, rounded up.
  const std::int64_t perTick = baud * chips::timer::kCountsPerTick;
  const std::int64_t ticks = (bytes * bitsPerByte * chips::timer::kInputHz + perTick - 1) / perTick;
  return static_cast<std::int32_t>(std::min<std::int64_t>(ticks, platform::kTicksPerDay));
}

std::uint16_t SerialDriver::OutputFree(PortRecord& port) {
  std::uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  BufferCounts(port, inFree, outFree, inUsed, outUsed);
  return outFree;
}

}  // namespace serial
