#include "pc/hardware/tick_clock.h"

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
  return ticks % kTicksPerDay;
}

std::chrono::nanoseconds RealTickClock::UntilNextTick() {
  const double ticks = SecondsSinceMidnight() * kTicksPerSecond;
  const double rest = (std::floor(ticks) + 1.0 - ticks) / kTicksPerSecond;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(rest * 1e9) + 1);
}

std::chrono::nanoseconds RealTickClock::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

namespace {

constexpr std::int64_t kTimerHz = 1193182;
constexpr std::int64_t kUnitsPerTick = 65536LL * 1000000000LL;  // in 1/kTimerHz ns
// Larger steps are taken in pieces so that the fraction arithmetic cannot overflow.
constexpr std::int64_t kLargestStepNs = 1000LL * 1000000000LL;

}  // namespace

std::chrono::nanoseconds ManualClock::Now() {
  return std::chrono::nanoseconds(nanoseconds_.load());
}

void ManualClock::Advance(std::uint32_t ticks) {
  std::lock_guard lock(mutex_);
  // ticks * kUnitsPerTick / kTimerHz, split into whole and remainder so that a day's worth of
  // ticks does not overflow.
  const std::int64_t whole = kUnitsPerTick / kTimerHz;
  const std::int64_t remainder = kUnitsPerTick % kTimerHz;
  nanoseconds_ += static_cast<std::int64_t>(ticks) * whole +
                  static_cast<std::int64_t>(ticks) * remainder / kTimerHz;
  ticks_ = static_cast<std::uint32_t>((ticks_.load() + std::uint64_t{ticks}) % kTicksPerDay);
}

void ManualClock::AdvanceTime(std::chrono::nanoseconds time) {
  std::lock_guard lock(mutex_);
  for (std::int64_t left = time.count(); left > 0;) {
    const std::int64_t step = left < kLargestStepNs ? left : kLargestStepNs;
    left -= step;
    nanoseconds_ += step;
    fraction_ += step * kTimerHz;
    const std::int64_t whole = fraction_ / kUnitsPerTick;
    fraction_ %= kUnitsPerTick;
    ticks_ = static_cast<std::uint32_t>((ticks_.load() + static_cast<std::uint64_t>(whole)) %
                                        kTicksPerDay);
  }
}

}  // namespace pc
