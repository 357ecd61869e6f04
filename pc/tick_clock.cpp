/*
 * Derives the BIOS tick count, and the wait until it next changes, from the host's local
 * wall-clock time on each call, keeping no state between calls.
 */
#include "pc/tick_clock.h"

#include <cmath>
#include <ctime>

namespace pc {
namespace {

// Seconds since local midnight, with the fraction.
double SecondsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

std::uint32_t RealTickClock::Ticks() {
  const auto ticks = static_cast<std::uint32_t>(SecondsSinceMidnight() * kTicksPerSecond);
  // A whole day at this rate is about 1573042.7 ticks, so the last moments before midnight would
  // otherwise exceed kTicksPerDay - 1.
  return ticks % kTicksPerDay;
}

std::chrono::nanoseconds RealTickClock::UntilNextTick() {
  const double ticks = SecondsSinceMidnight() * kTicksPerSecond;
  const double rest = (std::floor(ticks) + 1.0 - ticks) / kTicksPerSecond;
  // The cast drops the fraction of a nanosecond; adding 1 keeps the wait from ending just short of
  // the tick. At 100.25 ticks, 0.75 of a tick remains, about 41.2 ms.
  return std::chrono::nanoseconds(static_cast<std::int64_t>(rest * 1e9) + 1);
}

}  // namespace pc
