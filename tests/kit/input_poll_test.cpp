// The input poll on the local keyboard and its time rules: keys and cursor keys, every sysop
// key of the table, the time-out, the two-minute warning and its re-arming, the idle time-out,
// the once-a-second refresh, and midnight. Time moves only when a test moves the clock.
#include "kit/input_poll.h"

#include <gtest/gtest.h>

#include "kit/colour_writer.h"
#include "tests/kit/started_kit.h"
#include "tests/support/case_name.h"

namespace {

namespace sc = kit::scan_code;
using testing_support::ReadWholeFile;

constexpr char kWarning[] = "\r\nWarning only 2 minutes left!!!\r\n\n";
constexpr std::uint32_t kTicksPerSecond = 19;  // 19 ticks make one whole second at 18.2

// Ticks that make at least `seconds` whole seconds and less than one more.
std::uint32_t TicksFor(std::int32_t seconds) {
  return static_cast<std::uint32_t>(static_cast<double>(seconds) * 18.2 + 0.5);
}

class PollTest : public testing_support::StartedKit {
 protected:
  // Each test body begins with the kit already running; tests that must change the drop record
  // first use a fixture without this step.
  void SetUp() override { Start(); }
};

TEST_F(PollTest, NothingWaitingGivesZeroAndClearsTheFlags) {
  Kit().keyUp = Kit().keyEnd = Kit().sysopKeyHandled = true;
  const std::int32_t lastKey = Kit().lastKeyTicks;
  EXPECT_EQ(Poll(), 0);
  EXPECT_FALSE(Kit().keyUp);
  EXPECT_FALSE(Kit().keyEnd);
  EXPECT_FALSE(Kit().sysopKeyHandled);
  EXPECT_EQ(Kit().lastKeyTicks, lastKey);
  EXPECT_EQ(Sent(), "");
}

TEST_F(PollTest, AKeyIsReturnedFromTheLocalSideAndHoldsOffTheIdleTimeOut) {
  // Without this step the stamp taken at start-up could equal the new one, and the check on
  // lastKeyTicks would prove nothing.
  Advance(100);
  Key('x');
  EXPECT_EQ(Poll(), 'x');
  EXPECT_TRUE(Kit().keyFromLocal);
  EXPECT_EQ(Kit().lastKeyTicks, kit::TakeStamp(Kit()));
  Key('\x1B');
  EXPECT_EQ(Poll(), 27) << "ESC with no chat running is a key like any other";
  EXPECT_FALSE(Kit().sysopKeyHandled);
}

using testing_support::PrintTo;

struct CursorKeyCase {
  const char* name;
  std::uint8_t scanCode;
  bool kit::Kit::*flag;
};

// WithParamInterface adds just the parameter: PollTest already brings testing::Test, and
// TestWithParam would bring it in a second time.
class LocalCursorKeyTest : public PollTest, public testing::WithParamInterface<CursorKeyCase> {};

TEST_P(LocalCursorKeyTest, SetsItsFlagAndReturnsZero) {
  const std::int32_t lastKey = Kit().lastKeyTicks;
  Advance(40);
  Extended(GetParam().scanCode);
  EXPECT_EQ(Poll(), 0);
  EXPECT_TRUE(Kit().*GetParam().flag);
  int set = 0;
  for (bool kit::Kit::*f : {&kit::Kit::keyUp, &kit::Kit::keyDown, &kit::Kit::keyLeft,
                            &kit::Kit::keyRight, &kit::Kit::keyHome, &kit::Kit::keyEnd}) {
    set += Kit().*f ? 1 : 0;
  }
  EXPECT_EQ(set, 1);
  EXPECT_EQ(Kit().lastKeyTicks, lastKey) << "extended keys never re-take lastKeyTicks";
}

INSTANTIATE_TEST_SUITE_P(Keys, LocalCursorKeyTest,
                         testing::Values(CursorKeyCase{"Up", sc::kUp, &kit::Kit::keyUp},
                                         CursorKeyCase{"Down", sc::kDown, &kit::Kit::keyDown},
                                         CursorKeyCase{"Left", sc::kLeft, &kit::Kit::keyLeft},
                                         CursorKeyCase{"Right", sc::kRight, &kit::Kit::keyRight},
                                         CursorKeyCase{"Home", sc::kHome, &kit::Kit::keyHome},
                                         CursorKeyCase{"End", sc::kEnd, &kit::Kit::keyEnd}),
                         testing_support::ByNameField());

TEST_F(PollTest, AnExtendedKeyOutsideTheTableDoesNothing) {
  const kit::DropRecord before = Kit().drop;
  Extended(0x3C);  // F2
  EXPECT_EQ(Poll(), 0);
  EXPECT_EQ(Kit().drop.bytes, before.bytes);
  EXPECT_EQ(Sent(), "");
}

struct FlagKeyCase {
  const char* name;
  std::uint8_t scanCode;
  std::string flagsAfter;  // the bar's flag field after one press
  // Null for Alt+A and Alt+Q, whose rows are checked through the bar alone.
  bool (kit::DropRecord::*field)() const;
};

class FlagKeyTest : public PollTest, public testing::WithParamInterface<FlagKeyCase> {};

// The bar starts as "Flags:[AscQf-]": ANSI, capture on, the sysop's flags off.
TEST_P(FlagKeyTest, TogglesAndRedrawsTheFlagsAtOnce) {
  const FlagKeyCase& c = GetParam();
  const std::string before = FlagsField();
  ASSERT_EQ(before, "Flags:[AscQf-]");
  Extended(c.scanCode);
  EXPECT_EQ(Poll(), 0);
  EXPECT_EQ(FlagsField(), c.flagsAfter);
  if (c.field != nullptr) {
    EXPECT_TRUE((Kit().drop.*c.field)());
  }
  Extended(c.scanCode);
  Poll();
  EXPECT_EQ(FlagsField(), before) << "a second press puts it back";
}

// A capital in the bar means on. Alt+S turns AscQf into AScQf, while Alt+A and Alt+Q act on
// letters that start as capitals and so make them small with the first press.
INSTANTIATE_TEST_SUITE_P(
    Keys, FlagKeyTest,
    testing::Values(FlagKeyCase{"AltS", sc::kAltS, "Flags:[AScQf-]", &kit::DropRecord::flagS},
                    FlagKeyCase{"AltC", sc::kAltC, "Flags:[AsCQf-]", &kit::DropRecord::flagC},
                    FlagKeyCase{"AltF", sc::kAltF, "Flags:[AscQF-]", &kit::DropRecord::flagF},
                    FlagKeyCase{"AltA", sc::kAltA, "Flags:[ascQf-]", nullptr},
                    FlagKeyCase{"AltQ", sc::kAltQ, "Flags:[Ascqf-]", nullptr}),
    [](const testing::TestParamInfo<FlagKeyCase>& param) { return std::string(param.param.name); });

// A stored 2 counts as on, so the first press stores 0 and the second 1; the 2 does not come back.
TEST_F(PollTest, AFlagStoredAsTwoTogglesToZeroThenOne) {
  Kit().drop.byteAt(kit::drop_field::kFlagS.offset) = 2;
  Extended(sc::kAltS);
  Poll();
  EXPECT_EQ(Kit().drop.byteAt(kit::drop_field::kFlagS.offset), 0);
  Extended(sc::kAltS);
  Poll();
  EXPECT_EQ(Kit().drop.byteAt(kit::drop_field::kFlagS.offset), 1);
}

TEST_F(PollTest, AltATogglesTheWorkingEmulationOnly) {
  Extended(sc::kAltA);
  Poll();
  EXPECT_EQ(Kit().emulation, "ASC");
  Extended(sc::kAltA);
  Poll();
  EXPECT_EQ(Kit().emulation, "ANS");
  EXPECT_EQ(Kit().drop.callerEmulation(), "ANS");
}

TEST_F(PollTest, CaptureOffKeepsTheFileAndOnAgainAppends) {
  Kit().emulation = "ASC";
  kit::WriteColour(Kit(), "one");
  Extended(sc::kAltQ);
  Poll();
  EXPECT_FALSE(Kit().drop.captureOn());
  EXPECT_FALSE(Kit().captureFile.IsOpen());
  // Written while the capture is off, so it is gone for good: "onetwo" at the end shows both that
  // this text was skipped and that reopening the file kept "one".
  kit::WriteColour(Kit(), "lost");
  EXPECT_EQ(Sent(), "one");
  Extended(sc::kAltQ);
  Poll();
  EXPECT_TRUE(Kit().drop.captureOn());
  kit::WriteColour(Kit(), "two");
  EXPECT_EQ(Sent(), "onetwo");
}

// Page Up adds 300 seconds and Page Down takes 300: 3600 becomes 3900, then 3300 after two
// presses, and the bar shows these as 65 and 55 minutes.
TEST_F(PollTest, PageUpAndPageDownChangeTheMinutesLeft) {
  ASSERT_EQ(TimeField().substr(0, 8), "Left: 60");
  Extended(sc::kPageUp);
  EXPECT_EQ(Poll(), 0);
  EXPECT_EQ(Kit().drop.timeLeft(), 3900);
  EXPECT_EQ(TimeField().substr(0, 8), "Left: 65");
  Extended(sc::kPageDown);
  Extended(sc::kPageDown);
  Poll();
  Poll();
  EXPECT_EQ(Kit().drop.timeLeft(), 3300);
  EXPECT_EQ(TimeField().substr(0, 9), "Left: 55 ");
}

TEST_F(PollTest, MacrosAreWrittenThroughTheColourWriterAndMarkTheKeyHandled) {
  Extended(sc::kShiftF1);
  EXPECT_EQ(Poll(), 0);
  EXPECT_TRUE(Kit().sysopKeyHandled);
  EXPECT_EQ(Sent(), "\x1B[0m\x1B[0;1mHello from the sysop!");
  Extended(sc::kCtrlF1);
  Poll();
  EXPECT_TRUE(Kit().sysopKeyHandled);
  EXPECT_TRUE(Sent().ends_with("Ctrl macro"));
  Extended(sc::kCtrlF10);  // macro 20, empty: handled all the same
  Poll();
  EXPECT_TRUE(Kit().sysopKeyHandled);
}

struct EndKeyCase {
  const char* name;
  std::uint8_t scanCode;
};

class EndKeyTest : public PollTest, public testing::WithParamInterface<EndKeyCase> {};

// The first two polls change the flag and the minutes in the kit's record; finding both in the
// file read back shows that ending the door saves that record. Exit code 0 and no lost carrier
// mark it as an ordinary end.
TEST_P(EndKeyTest, EndsTheDoorWithTheDropFileWritten) {
  Extended(sc::kAltS);
  Extended(sc::kPageUp);
  Poll();
  Poll();
  Extended(GetParam().scanCode);
  EXPECT_EQ(PollToTheEnd(), 0);
  const kit::DropRecord drop = bbs.ReadDrop();
  EXPECT_TRUE(drop.flagS());
  EXPECT_EQ(drop.timeLeft(), 3900);
  EXPECT_FALSE(drop.carrierLost());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EndKeyTest, testing::Values(EndKeyCase{"AltH", sc::kAltH}, EndKeyCase{"AltX", sc::kAltX}),
    [](const testing::TestParamInfo<EndKeyCase>& param) { return std::string(param.param.name); });

// Window rows count from the window's top: row 8 under a top of 3 is screen row 10. With the bar
// hidden the top is 1, so Row() must read 10; with the bar back it must read 8 again, or the text
// would jump by two lines.
TEST_F(PollTest, F10HidesAndShowsTheBarAndTheCursorKeepsItsRow) {
  platform::Console& console = m->pc().console;
  console.GotoXY(7, 8);  // screen row 10
  Extended(sc::kF10);
  Poll();
  EXPECT_FALSE(Kit().drop.statusBarOn());
  EXPECT_EQ(console.WindowTop(), 1);
  EXPECT_EQ(console.WindowBottom(), 25);
  EXPECT_EQ(console.Row(), 10);
  EXPECT_EQ(console.Column(), 7);
  // The first and last cells of the bar's two rows stand for the whole area, which must be blanked
  // with attribute 0.
  EXPECT_EQ(m->AttrAt(1, 1), 0);
  EXPECT_EQ(m->CharAt(2, 80), ' ');
  EXPECT_EQ(m->AttrAt(2, 80), 0);

  Extended(sc::kF10);
  Poll();
  EXPECT_TRUE(Kit().drop.statusBarOn());
  EXPECT_EQ(console.WindowTop(), 3);
  EXPECT_EQ(console.Row() + 2, 10);
  EXPECT_EQ(console.Column(), 7);
  EXPECT_EQ(Cells(1, 1, 9), "Ada Quill");
  EXPECT_EQ(m->AttrAt(1, 29), 0x1F) << "the background is drawn before the fields";
}

TEST_F(PollTest, F10WithTheCursorOnTheTopRowLeavesItWhereTheWindowPutIt) {
  platform::Console& console = m->pc().console;
  Extended(sc::kF10);
  Poll();
  // Row 1 has no place in a window that starts at row 3, so the cursor cannot keep its screen row;
  // it ends on the window's first row, screen row 3, with its column kept.
  console.GotoXY(5, 1);  // screen row 1: not inside the bar's window
  Extended(sc::kF10);
  Poll();
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(console.Column(), 5) << "SetScrollWindow kept column 5 and row 1 of the new window";
}

// The window without the bar ends on the screen's last row on 50 rows too, so text still
// scrolls the whole screen.
class PollTallScreenTest : public testing_support::StartedKit {
 protected:
  void SetUp() override {
    pc::MachineConfig config;
    config.rows = 50;
    Start(config);
  }
};

TEST_F(PollTallScreenTest, F10OnFiftyRowsKeepsTheWindowToTheBottom) {
  Extended(sc::kF10);
  Poll();
  EXPECT_EQ(m->pc().console.WindowBottom(), 50);
  EXPECT_EQ(Kit().screenRows, 50);
  Extended(sc::kF10);
  Poll();
  EXPECT_EQ(m->pc().console.WindowTop(), 3);
  EXPECT_EQ(m->pc().console.WindowBottom(), 50);
}

// --- Time rules -------------------------------------------------------------------------

class PollTimeTest : public testing_support::StartedKit {
 protected:
  void StartWith(std::int32_t seconds) {
    // Must come before Start, which is why this fixture does not start the kit in SetUp: the limit
    // has to be in the record the kit starts from.
    bbs.drop.setTimeLeft(seconds);
    Start();
  }
  // Moves the clock until SecondsLeft reads `seconds`.
  void AdvanceTo(std::int32_t seconds) {
    // Steps one tick at a time to stop on the first tick that reads the wanted value, and does
    // nothing if the time is already at or below it. Moving lastKeyTicks along keeps the idle
    // time-out out of tests that are about the time limit.
    while (kit::SecondsLeft(Kit()) > seconds) {
      Advance(1);
      Kit().lastKeyTicks = kit::TakeStamp(Kit());  // the caller keeps typing
    }
  }
};

TEST_F(PollTimeTest, TheWarningComesOnceAt120AndAgainAfterMoreTime) {
  StartWith(125);
  AdvanceTo(121);
  Poll();
  EXPECT_FALSE(Kit().twoMinuteWarned);
  EXPECT_EQ(Sent(), "");
  AdvanceTo(120);
  Poll();
  EXPECT_TRUE(Kit().twoMinuteWarned);
  EXPECT_EQ(Sent(), kWarning);
  // The whole warning counts, line ends included: 2 for the first CR LF, 30 for the words and 3
  // for CR LF LF.
  EXPECT_EQ(Kit().visibleCount, 35);
  AdvanceTo(110);
  Poll();
  EXPECT_EQ(Sent(), kWarning) << "once only";

  Extended(sc::kPageUp);  // 410 left: re-armed
  Poll();
  EXPECT_FALSE(Kit().twoMinuteWarned);
  Extended(sc::kPageDown);  // 110 left: warned again
  Poll();
  EXPECT_EQ(Sent(), std::string(kWarning) + kWarning);
}

// 200 seconds less 300 is -100. The end must be decided before the warning, or the caller would
// first be told of 2 minutes that are gone.
TEST_F(PollTimeTest, TimeUsedUpEndsTheDoorWithoutAWarning) {
  StartWith(200);
  Extended(sc::kPageDown);
  EXPECT_EQ(PollToTheEnd(), 0) << "PgDn to below zero ends the door in the same poll";
  EXPECT_EQ(Sent(), "");
  EXPECT_LE(bbs.ReadDrop().timeLeft(), 0);
}

TEST_F(PollTimeTest, TheDoorEndsAtTheFirstPollWithNoTimeLeft) {
  StartWith(130);
  AdvanceTo(1);
  Poll();
  AdvanceTo(0);
  EXPECT_EQ(PollToTheEnd(), 0);
  EXPECT_EQ(bbs.ReadDrop().timeLeft(), 0);
}

TEST_F(PollTimeTest, IdleForFiveMinutesEndsTheDoor) {
  StartWith(3600);
  Advance(TicksFor(299));
  Extended(sc::kPageUp);  // a function key does not count as typing
  Poll();
  // 5460 less 5442 is 18 ticks, which brings the time since the start to 300 seconds. Had Page Up
  // renewed lastKeyTicks, about 299 seconds would still be left.
  Advance(TicksFor(300) - TicksFor(299));
  ASSERT_LE(kit::IdleSecondsLeft(Kit()), 0);
  EXPECT_EQ(PollToTheEnd(), 0);
  EXPECT_EQ(bbs.ReadDrop().timeLeft(), 3900 - 300);
}

TEST_F(PollTimeTest, AKeyHoldsOffTheIdleTimeOut) {
  StartWith(3600);
  Advance(TicksFor(299));
  Key('a');
  Poll();
  Advance(TicksFor(299));
  EXPECT_EQ(Poll(), 0);
}

TEST_F(PollTimeTest, TheBarsClockIsRefreshedOnceASecond) {
  StartWith(3600);
  const std::int32_t refreshed = Kit().lastRefreshTicks;
  Kit().drop.setTimeLeft(600);  // behind the bar's back: only a refresh shows it
  Advance(kTicksPerSecond - 1);
  Poll();
  EXPECT_EQ(Kit().lastRefreshTicks, refreshed);
  EXPECT_EQ(TimeField().substr(0, 8), "Left: 60");
  // The 19th tick completes the second. By then 599 seconds are left, shown as 9 whole minutes,
  // and the blanks after the 9 show that the old second digit is wiped.
  Advance(1);
  Poll();
  EXPECT_EQ(Kit().lastRefreshTicks, kit::TakeStamp(Kit()));
  EXPECT_EQ(TimeField().substr(0, 9), "Left: 9  ");
}

TEST_F(PollTimeTest, WithTheBarHiddenTheRefreshOnlyRetakesItsStamp) {
  bbs.drop.setStatusBarOn(false);
  StartWith(3600);
  Advance(kTicksPerSecond);
  Poll();
  EXPECT_EQ(Kit().lastRefreshTicks, kit::TakeStamp(Kit()));
  EXPECT_NE(m->AttrAt(1, 43), 0x1F);
}

TEST_F(PollTimeTest, MidnightStopsNeitherTheRefreshNorTheIdleTimeOut) {
  StartWith(3600);
  m->clock().Set(platform::kTicksPerDay - 5);
  // The clock was set by hand, so the stamps from start-up could read as a long wait; all three
  // move along with it. The 19 ticks then end at tick 14 of the new day and must count as one
  // second, 3599 left, not as a negative span.
  Kit().startTicks = Kit().lastKeyTicks = Kit().lastRefreshTicks = kit::TakeStamp(Kit());
  Advance(kTicksPerSecond);  // past midnight
  ASSERT_LT(m->machine.Clock().Ticks(), 100u);
  Poll();
  EXPECT_EQ(Kit().lastRefreshTicks, kit::TakeStamp(Kit()));
  EXPECT_EQ(kit::SecondsLeft(Kit()), 3599);
  Advance(TicksFor(300));
  EXPECT_EQ(PollToTheEnd(), 0);
}

// --- The idle wait ----------------------------------------------------------------------

// A poll that waits on the kit alone (the pause, a chat) lets the machine sleep through the
// ticks in which none of the kit's clocks has work, and no longer: a tick before the halt's end
// there is nothing to do yet, and on its last tick there is.
enum class TimeWork { kRefresh, kTwoMinuteWarning, kEnd, kNone };

struct IdleWaitCase {
  const char* name;
  bool statusBar;
  std::int32_t timeLeft;    // seconds
  std::uint32_t clock;      // the tick count at the poll
  std::int32_t startedAgo;  // ticks since the call started
  std::int32_t typedAgo;    // ticks since the last key
  bool warned;
  TimeWork then;  // what is due when the halt ends; kNone: the longest halt, a minute
};

class PollIdleWaitTest : public testing_support::StartedKit,
                         public testing::WithParamInterface<IdleWaitCase> {};

// Runs one poll to learn how long a halt it asks for, then plays that time in two parts, with a
// poll one tick before the end and another on the last tick. Too long a halt fails at the first of
// these, because the work is already due, and too short a halt at the second.
TEST_P(PollIdleWaitTest, TheHaltEndsOnTheFirstTickWithWork) {
  const IdleWaitCase& c = GetParam();
  bbs.drop.setStatusBarOn(c.statusBar);
  bbs.drop.setTimeLeft(c.timeLeft);
  StartWithHaltLog();
  m->clock().Set(c.clock);
  const std::int32_t now = kit::TakeStamp(Kit());
  const auto ago = [&](std::int32_t ticks) {
    // Adding a day before the modulo keeps the stamp from going negative when it reaches back over
    // midnight: 6000 ticks before tick 3 lies in the day before.
    return (now - ticks + platform::kTicksPerDay) % platform::kTicksPerDay;
  };
  Kit().startTicks = ago(c.startedAgo);
  Kit().lastKeyTicks = ago(c.typedAgo);
  // The refresh counts as just done, so with the bar shown the next one is 19 ticks off, the
  // longest halt such a row can have.
  Kit().lastRefreshTicks = now;
  Kit().twoMinuteWarned = c.warned;

  ASSERT_EQ(testing_support::ExitCodeOf(
                [&] { kit::PollInput(Kit(), kit::IdleWait::kUntilTheKitHasWork); }),
            std::nullopt);
  ASSERT_FALSE(halts->ticks.empty());
  const std::uint32_t asked = halts->ticks.back();
  if (c.then == TimeWork::kNone) {
    EXPECT_EQ(asked, 1092u);
    return;
  }
  // The refresh retakes its stamp every second also with the bar hidden; only a shown bar's
  // refresh is work.
  const auto work = [&] {
    return std::pair(Kit().twoMinuteWarned, c.statusBar ? Kit().lastRefreshTicks : 0);
  };
  const auto before = work();
  Advance(asked - 1);
  ASSERT_EQ(PollToTheEnd(), std::nullopt) << "ended a tick early";
  EXPECT_EQ(work(), before) << "work a tick early";
  Advance(1);
  const std::optional<int> end = PollToTheEnd();
  switch (c.then) {
    case TimeWork::kEnd:
      EXPECT_EQ(end, 0);
      break;
    case TimeWork::kTwoMinuteWarning:
      EXPECT_TRUE(Kit().twoMinuteWarned);
      break;
    case TimeWork::kRefresh:
      EXPECT_NE(Kit().lastRefreshTicks, before.second);
      break;
    case TimeWork::kNone:
      break;
  }
}

// Near enough that a refresh 19 ticks later falls on tick 14 of the next day.
constexpr std::uint32_t kBeforeMidnight = platform::kTicksPerDay - 5;

// The warning comes once 6 of the 126 seconds are used, 110 ticks after the start: with 50 gone
// the halt is 60 ticks, and with 100 gone it is 10, ahead of the bar's 19. The time-out at 11
// seconds takes 201 ticks, so 200 remain; that row starts as warned, or the warning would be due
// at once. A last key 5442 ticks ago leaves 18 of the 5460 that make five minutes.
INSTANTIATE_TEST_SUITE_P(
    Clocks, PollIdleWaitTest,
    testing::Values(
        IdleWaitCase{"TheBarsClockOnceASecond", true, 3600, 1000, 0, 0, false, TimeWork::kRefresh},
        IdleWaitCase{"TheBarsClockThroughMidnight", true, 3600, kBeforeMidnight, 0, 0, false,
                     TimeWork::kRefresh},
        IdleWaitCase{"AHiddenBarWaitsAMinute", false, 3600, 1000, 0, 0, false, TimeWork::kNone},
        IdleWaitCase{"TheWarning", false, 126, 1000, 50, 0, false, TimeWork::kTwoMinuteWarning},
        IdleWaitCase{"TheWarningBeforeTheBarsClock", true, 126, 1000, 100, 0, false,
                     TimeWork::kTwoMinuteWarning},
        IdleWaitCase{"TheTimeOut", false, 11, 1000, 1, 0, true, TimeWork::kEnd},
        IdleWaitCase{"TheIdleTimeOut", false, 3600, 1000, 6000, 5442, false, TimeWork::kEnd},
        IdleWaitCase{"TheIdleTimeOutThroughMidnight", false, 3600, 3, 6000, 5442, false,
                     TimeWork::kEnd}),
    testing_support::ByNameField());

}  // namespace
