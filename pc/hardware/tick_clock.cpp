/*
 * Turns nanoseconds into BIOS ticks, and back, in integer arithmetic. The real clock reads the
 * local time of day once, at construction, and from then on adds the ticks that a monotonic source
 * shows to have passed since. It keeps the last count with the span of time it holds for, so
 * repeated reads within one tick skip the divisions. The manual clock instead stores its time and
 * count, and moves both under a mutex while readers load them as atomics.
 */
#include "pc/hardware/tick_clock.h"

#include <algorithm>
#include <cassert>
#include <ctime>

namespace pc {
namespace {

constexpr std::int64_t kTimerHz = chips::timer::kInputHz;
constexpr std::int64_t kTimerDivisor = chips::timer::kCountsPerTick;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

std::chrono::nanoseconds SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// Seconds since local midnight, with the fraction.
double LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Built from the wall clock's fields, so on a day with a daylight saving change it is the
  // clock's reading, not the time elapsed since midnight.
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

RealTickClock::RealTickClock() : RealTickClock(LocalTimeOfDay, SteadyNow) {}

RealTickClock::RealTickClock(const TimeOfDay& timeOfDay, Source monotonic)
    : startTicks_(TicksAtTimeOfDay(timeOfDay())), monotonic_(std::move(monotonic)) {
  // Read right after the time of day, so that start_ is the moment startTicks_ stands for.
  start_ = monotonic_();
}

std::uint32_t RealTickClock::TicksAtTimeOfDay(double seconds) {
  assert(seconds >= 0 && seconds < 86401 && "a time of day, a leap second at most past midnight");
  return static_cast<std::uint32_t>(seconds * kTicksPerSecond) % kTicksPerDay;
}

std::int64_t RealTickClock::TicksSinceStart(std::chrono::nanoseconds now) const {
  // Whole ticks in (now - start) ns: ns * kTimerHz / (kTimerDivisor * 1e9), split so a long run
  // cannot overflow.
  const std::int64_t elapsed = std::max<std::int64_t>(0, (now - start_).count());
  const std::int64_t seconds = elapsed / kNanosecondsPerSecond;
  const std::int64_t rest = elapsed % kNanosecondsPerSecond;
  // Whole seconds give a whole number of counts, so only the rest is rounded down and the split
  // loses nothing.
  const std::int64_t counts = seconds * kTimerHz + rest * kTimerHz / kNanosecondsPerSecond;
  return counts / kTimerDivisor;
}

// Rounds up where TicksSinceStart rounds down, so the result is the first nanosecond that already
// counts as `ticks`; one rounded down could still belong to the tick before.
std::chrono::nanoseconds RealTickClock::StartOfTick(std::int64_t ticks) {
  const std::int64_t counts = ticks * kTimerDivisor;
  return std::chrono::nanoseconds(counts / kTimerHz * kNanosecondsPerSecond +
                                  (counts % kTimerHz * kNanosecondsPerSecond + kTimerHz - 1) /
                                      kTimerHz);
}

std::uint32_t RealTickClock::Ticks() {
  const std::chrono::nanoseconds now = monotonic_();
  // The span starts out empty (from 1 to 0), so the first call works the count out.
  if (now >= ticksFrom_ && now < ticksUntil_) return ticks_;
  const std::int64_t since = TicksSinceStart(now);
  ticks_ = static_cast<std::uint32_t>((startTicks_ + since) % kTicksPerDay);
  ticksFrom_ = start_ + StartOfTick(since);
  ticksUntil_ = start_ + StartOfTick(since + 1);
  return ticks_;
}

std::chrono::nanoseconds RealTickClock::UntilTicksPassed(std::uint32_t ticks) {
  const std::chrono::nanoseconds now = monotonic_();
  // Counts tick boundaries, not full tick lengths: asked for 3 in the middle of tick 10, it waits
  // for the start of tick 13. 0 is taken as 1.
  const std::int64_t next = TicksSinceStart(now) + std::max<std::uint32_t>(ticks, 1);
  return std::max(std::chrono::nanoseconds(1), start_ + StartOfTick(next) - now);
}

namespace {

constexpr std::int64_t kUnitsPerTick = kTimerDivisor * kNanosecondsPerSecond;  // 1/kTimerHz ns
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
  // Whole ticks leave fraction_ alone, so a part of a tick from AdvanceTime still counts towards
  // the next one.
  ticks_ = static_cast<std::uint32_t>((ticks_.load() + std::uint64_t{ticks}) % kTicksPerDay);
}

void ManualClock::AdvanceTime(std::chrono::nanoseconds time) {
  std::lock_guard lock(mutex_);
  // 2500 s go as steps of 1000, 1000 and 500 s; zero or negative time moves nothing.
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
  // What is left of a tick is less than a tick: the count never lags its nanoseconds.
  assert(fraction_ >= 0 && fraction_ < kUnitsPerTick);
}

}  // namespace pc
