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
