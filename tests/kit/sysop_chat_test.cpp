// The sysop chat from the local keyboard: its greeting and end texts, the side colours, the
// line editing keys, the word wrap, the EXIT line, and time while it runs.
#include "kit/sysop_chat.h"

#include <gtest/gtest.h>

#include "kit/colour_writer.h"
#include "tests/kit/started_kit.h"
#include "tests/support/case_name.h"

namespace {

namespace sc = kit::scan_code;

// The chat's output is compared byte for byte, so these texts must match exactly. Chat() strips
// the greeting and the end text and returns only what lies between them.
constexpr char kGreeting[] = "\r\n\nThis is Sysop, How can I help you?\r\n";
constexpr char kSysopColour[] = "\x1B[32m";  // @X02 once the background 0 has been sent
constexpr char kEndedByKey[] = "\r\n\nEnding Chat.\r\n";
// The colour code inside keeps this from being a suffix match for kEndedByKey, or the other way
// round, so ends_with can tell the two endings apart.
constexpr char kEndedByExit[] = "\r\n\n\x1B[37mEnding Chat.\r\n";

// One erase is three bytes: step back, overwrite with a space, step back again.
std::string Erasures(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "\b \b";
  return text;
}

class ChatTest : public testing_support::StartedKit {
 protected:
  void SetUp() override {
    // The page has to be in the drop record before the kit starts: the first test expects the
    // blinking name before a single key is typed.
    bbs.drop.setSysopPaged(true);
    // The keyboard buffer holds 15 keys: a long line is typed a key every 20 ticks.
    StartWithPassingTime();
    Kit().emulation = "ASC";  // plain text unless a test wants the colours
    // With background 0 noted as already sent, a change to the sysop's colour sends the foreground
    // code alone, as kSysopColour expects.
    Kit().lastBackground = '0';
  }
  // F1, the keys, and F1 again unless the keys end the chat themselves; returns what the
  // caller was sent between the greeting and the end.
  std::string Chat(const std::string& keys, bool endWithF1 = true) {
    Type({0, sc::kF1});
    for (const char c : keys) Type({static_cast<std::uint8_t>(c), 0});
    if (endWithF1) Type({0, sc::kF1});
    // Keys have only been scheduled so far, so this length marks where the chat's own output
    // begins. A second Chat() in the same test therefore doesn't see the first one's text.
    const std::size_t earlier = Sent().size();
    // A result of 0 means that no key was left over for the caller.
    EXPECT_EQ(PollUntilTyped(), 0);
    EXPECT_TRUE(Kit().sysopKeyHandled);
    EXPECT_FALSE(Kit().chatActive);
    std::string sent = Sent().substr(earlier);
    EXPECT_TRUE(sent.starts_with(kGreeting)) << sent;
    sent.erase(0, std::string(kGreeting).size());
    const std::string end = endWithF1 ? kEndedByKey : kEndedByExit;
    if (endWithF1) {
      EXPECT_TRUE(sent.ends_with(end)) << sent;
      sent.resize(sent.size() - end.size());
    }
    return sent;
  }
  // The search starts at row 3, below the bar in row 1. A trailing space in `start`, as in "zy ",
  // also checks that nothing follows the text.
  bool ScreenHasRow(const std::string& start) {
    for (int row = 3; row <= 25; ++row) {
      if (m->ScreenRow(row).starts_with(start)) return true;
    }
    return false;
  }
  // The count is never reset within a test, so every key gets a later time than the one before:
  // the third comes after 60 ticks, even if a second Chat() types it.
  void Type(pc::KeyStroke key) { time->KeyAfter(kKeyGap * ++typed_, key); }

 private:
  static constexpr std::uint32_t kKeyGap = 20;
  std::uint32_t typed_ = 0;
};

TEST_F(ChatTest, StartingMarksTheDropRecordAndStopsTheBlinkingName) {
  // Bit 7 of a text attribute is the blink bit; 0x1F below has it clear.
  ASSERT_EQ(m->AttrAt(1, 1) & 0x80, 0x80);
  Chat("");
  EXPECT_TRUE(Kit().drop.sysopChatted());
  EXPECT_FALSE(Kit().drop.sysopPaged());
  EXPECT_EQ(m->AttrAt(1, 1), 0x1F) << "the bar was redrawn with the name not blinking";
}

TEST_F(ChatTest, UnderAnsiTheSysopTypesInGreen) {
  Kit().emulation = "ANS";
  const std::string sent = Chat("ab");
  EXPECT_EQ(sent, std::string(kSysopColour) + "ab");
  // The chat's row depends on what was already on the screen, so look for it. If no row starts
  // with 'a' the loop stops at 25 and the check for 'b' fails.
  int row = 3;
  while (row < 25 && m->CharAt(row, 1) != 'a') ++row;
  EXPECT_EQ(m->CharAt(row, 2), 'b');
  EXPECT_EQ(m->AttrAt(row, 1), 0x02) << "the local echo is green as well";
}

TEST_F(ChatTest, EscEndsItLikeF1) {
  // Four keys fit in the keyboard buffer together, so they need no timing and a single Poll() runs
  // the whole chat.
  Extended(sc::kF1);
  Keys("ok\x1B");
  EXPECT_EQ(Poll(), 0);
  EXPECT_EQ(Sent(), std::string(kGreeting) + "ok" + kEndedByKey);
  EXPECT_EQ(Poll(), 0) << "ESC from the sysop was the chat's, not the caller's";
}

using testing_support::PrintTo;

// `keys` is the line typed before Enter, and `ends` says whether that line closes the chat.
struct ExitCase {
  std::string keys;
  bool ends;
};

std::string CaseNameOf(const ExitCase& row) {
  return testing_support::CaseName(row.keys);
}

class ChatExitTest : public ChatTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ChatExitTest, TheLineExitAloneEndsTheChat) {
  const ExitCase& c = GetParam();
  Kit().emulation = "ANS";  // the EXIT line's text has a colour code, the keys' has none
  Extended(sc::kF1);
  Keys(c.keys + "\r");
  // A line that doesn't end the chat needs F1 to close it. After one that does, F1 would open a
  // new chat and spoil the ending.
  if (!c.ends) Extended(sc::kF1);
  Poll();
  const std::string sent = Sent();
  // Both endings are checked, so a chat that closed in the wrong way fails as surely as one that
  // stayed open.
  EXPECT_EQ(sent.ends_with(kEndedByExit), c.ends) << sent;
  EXPECT_EQ(sent.ends_with(kEndedByKey), !c.ends) << sent;
}

// The whole line must match, in either case, after editing: "exitx" with a backspace leaves "exit"
// and ends the chat, while "exi", a backspace and "t" leave "ext". A trailing space is enough to
// prevent a match.
INSTANTIATE_TEST_SUITE_P(Lines, ChatExitTest,
                         testing::Values(ExitCase{"exit", true}, ExitCase{"EXIT", true},
                                         ExitCase{"ExiT", true}, ExitCase{"exit ", false},
                                         ExitCase{"exits", false}, ExitCase{"exitx\b", true},
                                         ExitCase{"exi\bt", false}),
                         testing_support::ByCaseName());

TEST_F(ChatTest, BackspaceAndControlXErase) {
  EXPECT_EQ(Chat("\b"), Erasures(1)) << "one erase even on an empty line";
  // The backspace leaves "ab" and the d makes it three characters, so ^X sends three erasures
  // rather than one for each key typed.
  EXPECT_EQ(Chat("abc\bd\x18"), "abc" + Erasures(1) + "d" + Erasures(3));
  EXPECT_EQ(Chat("\x18"), "") << "^X on an empty line sends nothing";
  EXPECT_EQ(Chat("\x01\x07\x0B[\x7F"), "[\x7F") << "other control characters do nothing";
}

struct TabCase {
  std::size_t before;
  std::size_t spaces;
};

std::string CaseNameOf(const TabCase& row) {
  return "After" + std::to_string(row.before);
}

class ChatTabTest : public ChatTest, public testing::WithParamInterface<TabCase> {};

TEST_P(ChatTabTest, AddsSpacesToTheNextMultipleOfEight) {
  const std::string line(GetParam().before, 'x');
  EXPECT_EQ(Chat(line + "\t"), line + std::string(GetParam().spaces, ' '));
}

// From 5 the next stop is 8, hence 3 spaces; at 8 a full 8 are added to reach 16. From 78 the TAB
// fills the line to 80, but at 79 it adds nothing.
INSTANTIATE_TEST_SUITE_P(Lengths, ChatTabTest,
                         testing::Values(TabCase{0, 8}, TabCase{5, 3}, TabCase{8, 8},
                                         TabCase{78, 2}, TabCase{79, 0}),
                         testing_support::ByCaseName());

TEST_F(ChatTest, TheUnfinishedWordMovesToTheNextLine) {
  // These are 79 characters, so the g would be the 80th and triggers the wrap.
  const std::string start = std::string(73, 'a') + " bcdef";  // the space at 74
  const std::string sent = Chat(start + "g" + "hi");
  // Six erasures take back "bcdef" and the space before it. The word is then sent again on the new
  // line with the g that caused the wrap.
  EXPECT_EQ(sent, start + Erasures(6) + "\r\nbcdefg" + "hi");
  EXPECT_TRUE(ScreenHasRow("bcdefghi ")) << m->machine.ScreenText();
}

TEST_F(ChatTest, AnEightiethSpaceOrAWordlessLineJustStartsOver) {
  const std::string full(79, 'a');
  EXPECT_EQ(Chat(full + " " + "b"), full + " b") << "the line is emptied, no new line";
  // Without a space there is no word to move: the c is echoed as the 80th character and the d
  // begins an empty line.
  EXPECT_EQ(Chat(full + "c" + "d"), full + "cd");
}

// A TAB can fill the line to 80 characters without a wrap; the character after it is kept and
// echoed on the next line.
TEST_F(ChatTest, ACharacterAfterATabFilledLineIsNotLost) {
  const std::string start = std::string(72, 'a');
  const std::string sent = Chat(start + "\t" + "z" + "y");
  // The last space is the 80th character and no word follows it, so a single erasure is sent
  // before z goes to the new line.
  EXPECT_EQ(sent, start + std::string(8, ' ') + Erasures(1) + "\r\nz" + "y");
  EXPECT_TRUE(ScreenHasRow("zy ")) << m->machine.ScreenText();

  // The 72 characters include a space at 61, so a wrongly chosen wrap would show up as "bbb" moved
  // to the next line.
  const std::string words = std::string(60, 'a') + " " + std::string(11, 'b');
  EXPECT_EQ(Chat(words + "\t" + " " + "q"), words + std::string(8, ' ') + " q")
      << "a space after the TAB empties the line as an 80th space does";
}

// The three keys between the F1s each leave their own trace: the stored time, the S flag and a
// text sent to the caller. None of them closes the chat.
TEST_F(ChatTest, OtherSysopKeysWorkDuringTheChat) {
  Extended(sc::kF1);
  Extended(sc::kPageUp);
  Extended(sc::kAltS);
  Extended(sc::kShiftF1);
  Extended(sc::kF1);
  Poll();
  EXPECT_EQ(Kit().drop.timeLeft(), 3900);
  EXPECT_TRUE(Kit().drop.flagS());
  EXPECT_NE(Sent().find("Hello from the sysop!"), std::string::npos);
}

TEST_F(ChatTest, TheDoorEndsInAChatForThePollsReasons) {
  Extended(sc::kF1);
  Keys("bye");
  // No F1 closes the chat first, so the record read back must already carry the chat mark when the
  // door ends.
  Extended(sc::kAltH);
  EXPECT_EQ(PollToTheEnd(), 0);
  EXPECT_TRUE(bbs.ReadDrop().sysopChatted());
}

class ChatWithPassingTimeTest : public testing_support::StartedKit {
 protected:
  void SetUp() override { StartWithPassingTime(); }
};

TEST_F(ChatWithPassingTimeTest, NoIdleTimeOutWhileTheChatRuns) {
  time->KeyAfter(1, {0, sc::kF1});
  // At 18.2 ticks a second this is about 384 seconds.
  time->KeyAfter(7000, {0, sc::kF1});  // well over 300 seconds without a key
  EXPECT_EQ(PollUntilTyped(), 0);
  EXPECT_FALSE(Kit().chatActive);
  // Shows that the clock really ran that far and the second F1 didn't arrive early.
  EXPECT_GT(m->machine.Clock().Ticks(), 7000u);
}

TEST_F(ChatWithPassingTimeTest, TimeUsedUpStillEndsTheDoor) {
  // 200 seconds is below the 300 second idle limit, so the time allowance is what runs out first.
  Kit().drop.setTimeLeft(200);
  time->KeyAfter(1, {0, sc::kF1});
  EXPECT_EQ(testing_support::ExitCodeOf([&] { PollUntilTyped(); }), 0);
  EXPECT_LE(bbs.ReadDrop().timeLeft(), 0);
  EXPECT_TRUE(bbs.ReadDrop().sysopChatted());
}

}  // namespace
