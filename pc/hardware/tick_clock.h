// The BIOS timer tick count: the timer's input clock over 65536 counts, about 18.2 ticks a
// second, 0 at midnight.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "chips/pc_bios.h"
#include "chips/pc_timer.h"

namespace pc {

using chips::bios::kTicksPerDay;
inline constexpr double kTicksPerSecond =
    static_cast<double>(chips::timer::kInputHz) / static_cast<double>(chips::timer::kCountsPerTick);

class TickClock {
 public:
  virtual ~TickClock() = default;
  // 0 .. kTicksPerDay - 1.
  virtual std::uint32_t Ticks() = 0;
  // Host time left until the count has moved on `ticks` (at least one) times, for idle waits.
  virtual std::chrono::nanoseconds UntilTicksPassed(std::uint32_t ticks) = 0;
  // The machine's own time, for the hardware's timing (a character on the wire): it only ever
  // moves forward and does not wrap at midnight.
  virtual std::chrono::nanoseconds Now() = 0;
};

// The count as a real BIOS keeps it: set from the local time of day when the machine starts,
// then counted on from a monotonic clock, wrapping at midnight of its own count. A host clock
// step (daylight saving, NTP) never moves it, so time a caller used is never lost or doubled.
class RealTickClock final : public TickClock {
 public:
  using Source = std::function<std::chrono::nanoseconds()>;
  using TimeOfDay = std::function<double()>;  // seconds since local midnight

  RealTickClock();
  // For tests: the local time of day, read once at the start, and the monotonic clock to count
  // on from.
  RealTickClock(const TimeOfDay& timeOfDay, Source monotonic);

  std::uint32_t Ticks() override;
  std::chrono::nanoseconds UntilTicksPassed(std::uint32_t ticks) override;
  std::chrono::nanoseconds Now() override { return monotonic_(); }

  // The tick count of a local time of day (seconds since local midnight).
  static std::uint32_t TicksAtTimeOfDay(double seconds);

 private:
  std::int64_t TicksSinceStart(std::chrono::nanoseconds now) const;
  // The first nanosecond (from the start) at which `ticks` whole ticks have passed.
  static std::chrono::nanoseconds StartOfTick(std::int64_t ticks);

  std::uint32_t startTicks_;
  Source monotonic_;
  std::chrono::nanoseconds start_;
  // The count as last worked out, and the span of the clock it holds for: a program reads it
  // far more often than 18.2 times a second. The CPU's thread only.
  std::uint32_t ticks_ = 0;
  std::chrono::nanoseconds ticksFrom_{1};
  std::chrono::nanoseconds ticksUntil_{0};
};

// Moved by hand, for tests. Time moves in nanoseconds or in whole ticks; the tick count follows
// the nanoseconds exactly (a tick is kCountsPerTick / kInputHz s), so a test can step through the
// characters of a serial line and still see the ticks it expects.
class ManualClock final : public TickClock {
 public:
  explicit ManualClock(std::uint32_t start = 0) : ticks_(start % kTicksPerDay) {}
  std::uint32_t Ticks() override { return ticks_.load(); }
  std::chrono::nanoseconds UntilTicksPassed(std::uint32_t) override {
    return std::chrono::milliseconds(1);
  }
  std::chrono::nanoseconds Now() override;
  // Sets the tick count; the machine's time stays where it is.
  void Set(std::uint32_t ticks) { ticks_ = ticks % kTicksPerDay; }
  // Wraps at midnight like the BIOS count.
  void Advance(std::uint32_t ticks);
  void AdvanceTime(std::chrono::nanoseconds time);

 private:
  std::mutex mutex_;  // one mover at a time: the fraction and the count change together
  std::atomic<std::uint32_t> ticks_;
  std::atomic<std::int64_t> nanoseconds_{0};
  // The part of a tick that has passed, in units of 1/kInputHz ns (a tick is kCountsPerTick * 1e9
  // units).
  std::int64_t fraction_ = 0;
};

}  // namespace pc
