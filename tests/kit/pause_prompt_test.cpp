// The pause prompt of a ^A: what the caller and the sysop see, the keys that end it, and the
// sysop keys and time rules that act while it waits.
#include "kit/pause_prompt.h"

#include <gtest/gtest.h>

#include "kit/colour_writer.h"
#include "tests/kit/started_kit.h"

namespace {

namespace sc = kit::scan_code;

const std::string kEsc = "\x1B";
// The prompt as the caller receives it under ANSI: its seven colour codes as sequences.
const std::string kPromptSent = kEsc + "[0m" + kEsc + "[32m(" + kEsc + "[33mPause" + kEsc +
                                "[32m)" + kEsc + "[34m..." + kEsc + "[32mSpace to Resume" + kEsc +
                                "[33m:" + kEsc + "[37m ";

// Each repeat steps back, blanks a character and steps back again, so n of them clear the n cells
// left of the cursor.
std::string Erasures(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "\b \b";
  return text;
}

class PauseTest : public testing_support::StartedKit {
 protected:
  // The status bar setting must change before Start(), which writes the drop file that start-up
  // reads.
  void SetUp() override {
    bbs.drop.setStatusBarOn(false);
    Start();
    Kit().emulation = "ANS";
  }
  std::string Row(int row) { return m->ScreenRow(row); }
};

// The count starts afresh at the pause, so it leaves out the 11 characters of "Some words ". The
// column keeps them but not the erased prompt: 11 + 10 = 21 characters written, so the next column
// is 22.
TEST_F(PauseTest, TheSpaceBarEndsItAndTheTextGoesOnWhereThePromptStood) {
  Key(' ');
  kit::WriteColour(Kit(), "Some words \x01more words");
  EXPECT_EQ(Sent(), "Some words " + kPromptSent + Erasures(27) + "more words");
  EXPECT_TRUE(Row(1).starts_with("Some words more words   ")) << Row(1);
  EXPECT_EQ(Kit().kitColumn, 22);
  EXPECT_EQ(Kit().visibleCount, 37) << "27 of the prompt, then the ten after the pause";
}

// The keys are queued first because WriteColour returns only once the pause is over. PageUp adds
// 300 seconds to the 3600.
TEST_F(PauseTest, EnterEndsItLikeTheSpaceBarAndOtherKeysDoNot) {
  Keys("xq\x1B");
  Extended(sc::kUp);
  Extended(sc::kPageUp);  // takes effect, the pause goes on
  Key('\r');
  Keys("after");
  kit::WriteColour(Kit(), "\x01");
  EXPECT_EQ(Sent(), kPromptSent + Erasures(27));
  EXPECT_EQ(Kit().drop.timeLeft(), 3900);
  EXPECT_EQ(kit::PollInput(Kit()), 'a') << "the keys after Enter are still waiting";
}

// The macro's 21 visible characters replace the prompt's 27 in the count, and its colour code adds
// nothing.
TEST_F(PauseTest, AMacroEndsItAndTheMacrosCountIsErased) {
  Extended(sc::kShiftF1);
  kit::WriteColour(Kit(), "\x01");
  const std::string macro = kEsc + "[0;1mHello from the sysop!";  // background 0 already sent
  EXPECT_EQ(Sent(), kPromptSent + macro + Erasures(21));
}

// Control characters count here: 3 before "Ending Chat.", its own 12, and 2 after it make 17.
TEST_F(PauseTest, AChatStartedAtThePauseEndsIt) {
  Extended(sc::kF1);
  Keys("hi");
  Extended(sc::kF1);
  kit::WriteColour(Kit(), "\x01");
  EXPECT_TRUE(Kit().drop.sysopChatted());
  EXPECT_FALSE(Kit().chatActive);
  EXPECT_TRUE(Sent().ends_with("hi\r\n\nEnding Chat.\r\n" + Erasures(17))) << Sent();
}

// The count again includes line ends: 2 + 30 + 3 = 35.
TEST_F(PauseTest, TheWarningDuringThePauseIsWhatGetsErased) {
  Kit().drop.setTimeLeft(400);
  Extended(sc::kPageDown);  // 100 seconds left: the warning
  Key(' ');
  kit::WriteColour(Kit(), "\x01");
  EXPECT_EQ(Sent(), kPromptSent + "\r\nWarning only 2 minutes left!!!\r\n\n" + Erasures(35));
}

// The second PageDown takes 100 seconds to -200, and the drop file keeps the negative value.
TEST_F(PauseTest, TimeRunningOutAtThePauseEndsTheDoorWithoutErasing) {
  Kit().drop.setTimeLeft(400);
  Extended(sc::kPageDown);
  Extended(sc::kPageDown);
  EXPECT_EQ(testing_support::ExitCodeOf([&] { kit::WriteColour(Kit(), "\x01"); }), 0);
  EXPECT_EQ(Sent().find('\b'), std::string::npos);
  EXPECT_EQ(bbs.ReadDrop().timeLeft(), -200);
}

class PauseWithPassingTimeTest : public testing_support::StartedKit {
 protected:
  void SetUp() override { StartWithPassingTime(); }
};

// 300 seconds are about 5462 ticks. Had PageUp at tick 3000 restarted the idle time, the wait
// would have passed 8400.
TEST_F(PauseWithPassingTimeTest, NobodyTypingForFiveMinutesEndsTheDoor) {
  time->KeyAfter(3000, {0, sc::kPageUp});  // a sysop key does not hold off the idle time-out
  const std::uint32_t before = m->machine.Clock().Ticks();
  EXPECT_EQ(testing_support::ExitCodeOf([&] { kit::WriteColour(Kit(), "\x01"); }), 0);
  const std::uint32_t waited = m->machine.Clock().Ticks() - before;
  EXPECT_GE(waited, 5460u);
  EXPECT_LT(waited, 5480u) << "the door ends at the first poll after 300 seconds";
  EXPECT_EQ(bbs.ReadDrop().timeLeft(), 3600 + 300 - 300);
}

// Both gaps are 5000 ticks, under the limit of about 5462. Without the restart at 'x', the door
// would end before the space arrives.
TEST_F(PauseWithPassingTimeTest, TypingHoldsOffTheIdleTimeOut) {
  time->KeyAfter(5000, {'x', 0});
  time->KeyAfter(10000, {' ', 0});
  EXPECT_EQ(testing_support::ExitCodeOf([&] { kit::WriteColour(Kit(), "\x01"); }), std::nullopt);
}

}  // namespace
