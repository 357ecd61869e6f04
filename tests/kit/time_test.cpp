#include "kit/time.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"

namespace {

using testing_support::KitOnMachine;

// Not 0, so that code which ignored the stamp would show: 1000 ticks are 54 seconds, and the row
// with 0 ticks would fail.
constexpr std::uint32_t kStart = 1000;

class TimeTest : public testing::Test {
 protected:
  // A stamp taken now, then the clock moved on by `ticks`.
  std::int32_t StampThenAdvance(std::uint32_t ticks) {
    const std::int32_t stamp = kit::TakeStamp(m.kit);
    m.clock().Advance(ticks);
    return stamp;
  }

  // Config() is static because it runs while the fixture is still being built.
  KitOnMachine m{Config()};

 private:
  static pc::MachineConfig Config() {
    pc::MachineConfig config;
    config.manualClockStart = kStart;
    return config;
  }
};

using testing_support::PrintTo;

struct TickCase {
  std::uint32_t ticks;
  std::int32_t seconds;
};

std::string CaseNameOf(const TickCase& row) {
  return std::to_string(row.ticks) + "Ticks";
}

class SecondsSinceTest : public TimeTest, public testing::WithParamInterface<TickCase> {};

// The fraction is dropped, not rounded: 18 / 18.2 is 0.99 and gives 0, 19 / 18.2 is 1.04 and gives
// 1, 100 / 18.2 is 5.49 and gives 5.
TEST_P(SecondsSinceTest, WholeSecondsAt18Point2TicksASecond) {
  const std::int32_t stamp = StampThenAdvance(GetParam().ticks);
  EXPECT_EQ(kit::SecondsSince(m.kit, stamp), GetParam().seconds) << GetParam().ticks << " ticks";
}

INSTANTIATE_TEST_SUITE_P(Differences, SecondsSinceTest,
                         testing::Values(TickCase{0, 0}, TickCase{18, 0}, TickCase{19, 1},
                                         TickCase{100, 5}, TickCase{1100, 60}, TickCase{5461, 300},
                                         TickCase{76450, 4200},
                                         // Close to a whole day.
                                         TickCase{1572000, 86373}),
                         testing_support::ByCaseName());

TEST_F(TimeTest, SecondsLeftCountsFromStartTicksAndAdjustTimeMovesIt) {
  m.kit.drop.setTimeLeft(600);
  // The stamp is 1000 while the clock already reads 1018; those 18 ticks are not yet a whole
  // second.
  m.kit.startTicks = StampThenAdvance(18);
  EXPECT_EQ(kit::SecondsLeft(m.kit), 600);
  // Brings the total since the stamp to 1100 ticks, which is 60 seconds: 600 - 60 = 540.
  m.clock().Advance(1100 - 18);
  EXPECT_EQ(kit::SecondsLeft(m.kit), 540);

  kit::AdjustTime(m.kit, 300);
  EXPECT_EQ(kit::SecondsLeft(m.kit), 840);
  // The allowance goes 600, 900, 600, 300 while the 60 seconds used stay the same, so 300 - 60 =
  // 240 are left.
  kit::AdjustTime(m.kit, -300);
  kit::AdjustTime(m.kit, -300);
  EXPECT_EQ(kit::SecondsLeft(m.kit), 240);
  EXPECT_EQ(m.kit.drop.timeLeft(), 300) << "the adjustments change the stored allowance";
}

TEST_F(TimeTest, NoTimeOrNegativeTimeIsUsedUpAtOnce) {
  m.kit.startTicks = kit::TakeStamp(m.kit);
  // The clock has not moved since the stamp, so nothing is subtracted even from INT32_MIN.
  for (std::int32_t stored : {0, -1, -5000, INT32_MIN}) {
    m.kit.drop.setTimeLeft(stored);
    EXPECT_LE(kit::SecondsLeft(m.kit), 0) << stored;
  }
  m.kit.drop.setTimeLeft(-100);
  kit::AdjustTime(m.kit, -300);
  EXPECT_EQ(m.kit.drop.timeLeft(), -400) << "no bound is applied";
}

// At the ends of the longint the sums stop rather than wrap: a huge allowance given five more
// minutes stays huge instead of becoming used up, and a used-up one stays used up.
TEST_F(TimeTest, TimeLeftStopsAtTheEndsOfItsRange) {
  m.kit.startTicks = StampThenAdvance(1100);  // 60 seconds in
  const struct {
    std::int32_t stored;
    std::int16_t adjustment;
    std::int32_t timeLeft;  // after the adjustment
    std::int32_t secondsLeft;
  } rows[] = {
      {INT32_MAX, 300, INT32_MAX, INT32_MAX - 60},
      {INT32_MAX - 100, 300, INT32_MAX, INT32_MAX - 60},
      {INT32_MIN, -300, INT32_MIN, INT32_MIN},
      {INT32_MIN + 100, -300, INT32_MIN, INT32_MIN},
      {INT32_MIN + 100, 0, INT32_MIN + 100, INT32_MIN + 40},
  };
  for (const auto& row : rows) {
    m.kit.drop.setTimeLeft(row.stored);
    kit::AdjustTime(m.kit, row.adjustment);
    EXPECT_EQ(m.kit.drop.timeLeft(), row.timeLeft) << row.stored << " + " << row.adjustment;
    EXPECT_EQ(kit::SecondsLeft(m.kit), row.secondsLeft) << row.stored << " + " << row.adjustment;
  }
}

TEST_F(TimeTest, IdleAndRefreshCountDownFromTheirStamps) {
  m.kit.lastKeyTicks = kit::TakeStamp(m.kit);
  m.kit.lastRefreshTicks = kit::TakeStamp(m.kit);
  EXPECT_EQ(kit::IdleSecondsLeft(m.kit), 300);
  EXPECT_EQ(kit::RefreshSecondsLeft(m.kit), 1);
  // 19 ticks are the fewest that make a whole second, which uses up the refresh second.
  m.clock().Advance(19);
  EXPECT_EQ(kit::RefreshSecondsLeft(m.kit), 0);
  m.clock().Advance(5461 - 19);
  EXPECT_EQ(kit::IdleSecondsLeft(m.kit), 0);
}

// The BIOS count starts again at 0 at midnight: a stamp from before it still counts forward.
TEST_F(TimeTest, MidnightDoesNotStopTheClocks) {
  // The stamp ends up larger than the later count, so a plain subtraction would come out negative.
  m.clock().Set(platform::kTicksPerDay - 50);
  m.kit.drop.setTimeLeft(600);
  m.kit.startTicks = kit::TakeStamp(m.kit);
  m.kit.lastKeyTicks = m.kit.startTicks;
  m.kit.lastRefreshTicks = m.kit.startTicks;

  m.clock().Advance(1100);  // 50 ticks before midnight, 1050 after
  // Proves that the count did wrap, to 1050; without that the checks below would say nothing about
  // midnight.
  ASSERT_LT(m.machine.Clock().Ticks(), 1100u);
  EXPECT_EQ(kit::SecondsSince(m.kit, m.kit.startTicks), 60);
  EXPECT_EQ(kit::SecondsLeft(m.kit), 540);
  // Nothing stops the countdown at 0: 1 - 60 = -59.
  EXPECT_EQ(kit::RefreshSecondsLeft(m.kit), -59);

  m.clock().Advance(5461 - 1100);
  EXPECT_LE(kit::IdleSecondsLeft(m.kit), 0) << "the idle time-out still fires";
}

// Memory whose tick count moves on by one tick at every read of it, as if the timer interrupt
// came between any two instructions: the real memory map, with the clock pushed along.
class TickingMemory final : public platform::Memory {
 public:
  TickingMemory(platform::Memory& memory, pc::ManualClock& clock)
      : memory_(memory), clock_(clock) {}
  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) override {
    const std::uint8_t value = memory_.Read8(segment, offset);
    Tick(segment, offset);
    return value;
  }
  std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) override {
    const std::uint16_t value = memory_.Read16(segment, offset);
    Tick(segment, offset);
    return value;
  }
  std::uint32_t Read32(std::uint16_t segment, std::uint16_t offset) override {
    const std::uint32_t value = memory_.Read32(segment, offset);
    Tick(segment, offset);
    return value;
  }
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
    memory_.Write8(segment, offset, value);
  }
  void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) override {
    memory_.Write16(segment, offset, value);
  }
  int reads = 0;

 private:
  void Tick(std::uint16_t segment, std::uint16_t offset) {
    if (segment == platform::kBiosDataSegment &&
        (offset == platform::kTickCountLow || offset == platform::kTickCountHigh)) {
      ++reads;
      clock_.Advance(1);
    }
  }
  platform::Memory& memory_;
  pc::ManualClock& clock_;
};

// Around a carry from the low word into the high word, a reading must be a count the BIOS
// really held while it was read, never one 65536 ticks off.
TEST_F(TimeTest, ReadingTheTickCountNeverMissesACarry) {
  TickingMemory memory(m.pc().memory, m.clock());
  for (std::uint32_t start = 0x1FFFB; start <= 0x20001; ++start) {
    SCOPED_TRACE(start);
    m.clock().Set(start);
    const std::int32_t ticks = platform::ReadTickCount(memory);
    EXPECT_GE(ticks, static_cast<std::int32_t>(start));
    EXPECT_LE(ticks, static_cast<std::int32_t>(m.machine.Clock().Ticks()));
  }
  EXPECT_EQ(memory.reads, 7) << "a reading is one access, which no tick can come into";
}

TEST_F(TimeTest, TheTickCountIsReadFromTheBiosDataArea) {
  // Needs both words, 1 and 0x2345, so a lost or swapped half would show.
  m.clock().Set(0x12345);
  EXPECT_EQ(platform::ReadTickCount(m.pc().memory), 0x12345);
  EXPECT_EQ(kit::TakeStamp(m.kit), 0x12345);
}

}  // namespace
