// When an empty key poll may halt the CPU.
#include "pc/hardware/halt_policy.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

using Clock = HaltPolicy::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(HaltPolicy, PollsAtFullSpeedForAWhileAfterTheCallersBytes) {
  HaltPolicy policy;
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(policy.MayHalt(0, start + milliseconds(50))) << "nothing ever happened";
  // A burst of the caller's typed-ahead text came in; the program works through its ring.
  const Clock::time_point burst = start + milliseconds(60);
  EXPECT_FALSE(policy.MayHalt(3, burst));
  EXPECT_FALSE(policy.MayHalt(3, burst + HaltPolicy::kAwakeAfterInput / 2));
  EXPECT_FALSE(policy.MayHalt(3, burst + HaltPolicy::kAwakeAfterInput - microseconds(1)));
  EXPECT_TRUE(policy.MayHalt(3, burst + HaltPolicy::kAwakeAfterInput)) << "quiet long enough";
  EXPECT_FALSE(policy.MayHalt(4, start + milliseconds(500))) << "new bytes wake it";
}

}  // namespace
}  // namespace pc
