// The manual clock's two faces: BIOS ticks and the machine's time beneath them.
#include "pc/hardware/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pc {
namespace {

using std::chrono::nanoseconds;

// 65536 / 1193182 seconds a tick; a day is 1573040 ticks, just short of 86400 seconds.
TEST(ManualClock, ADaysTicksMoveItsTimeByADayWithoutOverflow) {
  ManualClock clock(0);
  const nanoseconds start = clock.Now();
  clock.Advance(kTicksPerDay);
  const nanoseconds passed = clock.Now() - start;
  const double expected = 1573040.0 * 65536.0 * 1e9 / 1193182.0;
  EXPECT_NEAR(static_cast<double>(passed.count()), expected, 1e3);
  EXPECT_EQ(clock.Ticks(), 0u);
}

TEST(ManualClock, TicksAndTimeAgreeWhateverTheStepSize) {
  ManualClock inSteps(100);
  ManualClock atOnce(100);
  for (int i = 0; i < 1000; ++i) inSteps.Advance(1);
  atOnce.Advance(1000);
  EXPECT_EQ(inSteps.Ticks(), atOnce.Ticks());
  EXPECT_NEAR(static_cast<double>(inSteps.Now().count()), static_cast<double>(atOnce.Now().count()),
              1000.0);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// A real BIOS counts its timer's interrupts from boot: the count starts from the time of day
// and then moves only with the monotonic clock, so a host clock step (daylight saving, NTP)
// never moves it and a caller's time is never lost or doubled.
TEST(RealTickClock, CountsOnFromTheStartAndIgnoresStepsOfTheHostsClock) {
  double wall = 10 * 3600.0;  // 10:00:00
  std::chrono::nanoseconds monotonic{5'000'000'000};
  RealTickClock clock([&] { return wall; }, [&] { return monotonic; });
  const std::uint32_t start = clock.Ticks();
  EXPECT_EQ(start, RealTickClock::TicksAtTimeOfDay(10 * 3600.0));

  wall += 3600;  // the host's clock jumps an hour ahead
  EXPECT_EQ(clock.Ticks(), start);
  monotonic += std::chrono::seconds(10);
  EXPECT_EQ(clock.Ticks(), start + 182u) << "10 s at 1193182/65536 ticks a second";
  wall -= 7200;  // and two hours back
  monotonic += std::chrono::seconds(10);
  EXPECT_EQ(clock.Ticks(), start + 364u);
}

TEST(RealTickClock, WrapsAtMidnightOfItsOwnCount) {
  std::chrono::nanoseconds monotonic{0};
  RealTickClock clock([] { return 24 * 3600.0 - 5; }, [&] { return monotonic; });
  EXPECT_GT(clock.Ticks(), kTicksPerDay - 100);
  monotonic += std::chrono::seconds(6);
  EXPECT_LT(clock.Ticks(), 100u);
}

TEST(RealTickClock, TheTicksComeWhenItSays) {
  std::chrono::nanoseconds monotonic{123456789};
  RealTickClock clock([] { return 0.0; }, [&] { return monotonic; });
  for (int i = 0; i < 50; ++i) {
    const std::uint32_t ticks = 1 + i % 3 * 9;  // the next tick, or a wait through several
    const std::uint32_t before = clock.Ticks();
    const auto wait = clock.UntilTicksPassed(ticks);
    monotonic += wait - std::chrono::nanoseconds(1);
    EXPECT_EQ(clock.Ticks(), before + ticks - 1) << i;
    monotonic += std::chrono::nanoseconds(1);
    EXPECT_EQ(clock.Ticks(), before + ticks) << i;
    monotonic += std::chrono::microseconds(137 * i);
  }
}

}  // namespace
}  // namespace pc
