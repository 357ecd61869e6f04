// The poll, the pause and the chat with a caller on the line: the caller's keys and cursor-key
// sequences, a lone ESC, the carrier watched everywhere, a caller's character that meets a
// sysop key, and a chat in which both sides reach both screens.
#include <gtest/gtest.h>

#include "kit/colour_writer.h"
#include "tests/kit/started_kit.h"
#include "tests/support/case_name.h"
#include "tests/support/memory_line.h"

namespace {

namespace sc = kit::scan_code;
using testing_support::ExitCodeOf;

// A kit in remote mode whose caller is a line in memory: the tests push the caller's bytes, drop
// the modem signals and read what was sent. Time passes as the kit polls, so events can be set for
// a later tick.
class CallerTest : public testing_support::StartedKit {
 protected:
  // The records are filled in before the start, and the line and the port can be looked up only
  // after it. COM port 1 in the configuration is index 0 in the machine.
  void SetUp() override {
    bbs.drop.setLocalMode(false);
    bbs.drop.setStatusBarOn(false);
    bbs.config.setComPort(1);
    pc::MachineConfig config;
    config.comPorts[0].kind = pc::LineKind::kSupplied;
    StartWithPassingTime(config);
    line = &pc::MemoryLineOf(m->machine, 0);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(Kit().portHandle, nullptr);
    // The chat tests compare exact colour codes, so the emulation and the last background are set
    // to known values. A test that wants plain text changes the emulation itself.
    Kit().emulation = "ANS";
    Kit().lastBackground = '0';
  }
  // Pushing only puts the bytes on the line. Delivering the interrupts lets the port take them in
  // before the next poll.
  void Caller(const std::string& bytes) {
    line->Push(bytes);
    m->machine.DeliverInterrupts();
  }
  void CallerAfter(std::uint32_t ticks, const std::string& bytes) {
    // The bytes are captured by value because the action runs later, when the argument no longer
    // exists.
    time->After(ticks, [this, bytes] { Caller(bytes); });
  }
  void HangUp() {
    line->SetInputs({.cts = false, .dsr = false, .ri = false, .dcd = false});
    m->machine.DeliverInterrupts();
  }
  // Interrupts are delivered first so that output still waiting for the port is included. The text
  // is taken, so a second call gives only what was sent since.
  std::string CallerSaw() {
    m->machine.DeliverInterrupts();
    return line->TakeSentText();
  }

  // Belongs to the machine, not to the fixture, and is null until SetUp has run.
  pc::MemoryLine* line = nullptr;
};

TEST_F(CallerTest, ACallersKeyIsReturnedAndMarkedAsTheCallers) {
  Caller("h");
  EXPECT_EQ(Poll(), 'h');
  EXPECT_FALSE(Kit().keyFromLocal);
  EXPECT_EQ(Poll(), 0);
}

using testing_support::PrintTo;

struct SequenceCase {
  const char* name;
  std::string bytes;
  // A pointer to the one flag that must be set, so the test can compare it with each of the six in
  // a loop.
  bool kit::Kit::*flag;  // none: no cursor key
};

class CallerSequenceTest : public CallerTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(CallerSequenceTest, ReturnsEscAndReportsTheCursorKey) {
  Caller(GetParam().bytes + "z");
  EXPECT_EQ(Poll(), 27);
  for (bool kit::Kit::*f : {&kit::Kit::keyUp, &kit::Kit::keyDown, &kit::Kit::keyLeft,
                            &kit::Kit::keyRight, &kit::Kit::keyHome, &kit::Kit::keyEnd}) {
    // Checks all six flags: the expected one is set and the others are clear. With a null flag
    // none may be set.
    EXPECT_EQ(Kit().*f, f == GetParam().flag);
  }
  EXPECT_EQ(Poll(), 'z') << "the two characters after ESC are consumed, no more";
}

INSTANTIATE_TEST_SUITE_P(Sequences, CallerSequenceTest,
                         testing::Values(SequenceCase{"Up", "\x1B[A", &kit::Kit::keyUp},
                                         SequenceCase{"Down", "\x1B[B", &kit::Kit::keyDown},
                                         SequenceCase{"Left", "\x1B[D", &kit::Kit::keyLeft},
                                         SequenceCase{"Right", "\x1B[C", &kit::Kit::keyRight},
                                         SequenceCase{"Home", "\x1B[H", &kit::Kit::keyHome},
                                         SequenceCase{"End", "\x1B[K", &kit::Kit::keyEnd},
                                         SequenceCase{"NotACsi", "\x1Bxy", nullptr},
                                         SequenceCase{"UnknownFinal", "\x1B[Z", nullptr}),
                         testing_support::ByNameField());

TEST_F(CallerTest, ASequenceThatComesInPiecesInTimeStillCounts) {
  Caller("\x1B");
  // The pieces come at ticks 2 and 4, well within the seven ticks or more that the poll waits for
  // the rest of a sequence.
  CallerAfter(2, "[");
  CallerAfter(4, "B");
  EXPECT_EQ(Poll(), 27);
  EXPECT_TRUE(Kit().keyDown);
}

// A lone ESC no longer holds the node: after a third of a second the poll gives it back.
TEST_F(CallerTest, ALoneEscIsReturnedAfterAShortWait) {
  Caller("\x1B");
  const std::uint32_t before = m->machine.Clock().Ticks();
  EXPECT_EQ(Poll(), 27);
  const std::uint32_t waited = m->machine.Clock().Ticks() - before;
  // A tick is about 55 ms, so seven are a little over a third of a second. The upper limit fails a
  // wait that starts over or goes on too long.
  EXPECT_GE(waited, 7u);
  EXPECT_LT(waited, 30u);
  EXPECT_FALSE(Kit().keyUp);
  Caller("q");
  EXPECT_EQ(Poll(), 'q');

  Caller("\x1B[");  // half a sequence ends the same way
  EXPECT_EQ(Poll(), 27);
  Caller("A");
  EXPECT_EQ(Poll(), 'A') << "what comes after the wait is an ordinary key";
}

TEST_F(CallerTest, EscThenAHangUpEndsTheDoorAsACarrierLoss) {
  Caller("\x1B");
  // The carrier drops while the poll is still waiting for the rest of the sequence, so that wait
  // has to watch the line too.
  time->After(2, [this] { HangUp(); });
  EXPECT_EQ(PollToTheEnd(), 0);
  EXPECT_TRUE(bbs.ReadDrop().carrierLost());
}

TEST_F(CallerTest, AHangUpAtAPauseEndsTheDoorAtOnce) {
  time->After(100, [this] { HangUp(); });
  EXPECT_EQ(ExitCodeOf([&] { kit::WriteColour(Kit(), "Read this\x01 and more"); }), 0);
  const kit::DropRecord drop = bbs.ReadDrop();
  EXPECT_TRUE(drop.carrierLost());
  // 100 ticks at about 18.2 a second are 5.5 seconds, of which the whole 5 are taken off.
  EXPECT_EQ(drop.timeLeft(), 3600 - 5) << "the drop file is written with the time used";
}

TEST_F(CallerTest, TheCallerEndsAPauseWithTheSpaceBarOrEnter) {
  for (const char* key : {" ", "\r"}) {
    CallerAfter(20, "x");
    CallerAfter(40, key);
    kit::WriteColour(Kit(), "a\x01");
    const std::string saw = CallerSaw();
    EXPECT_TRUE(saw.starts_with("a")) << saw;
    std::string erase;
    // The prompt is wiped character by character, 27 times. A BS goes out as BS SP BS, so wiping
    // one character with BS SP BS sends seven bytes.
    for (int i = 0; i < 27; ++i) erase += "\b \b \b \b";  // BS SP BS, each BS sent as three
    EXPECT_TRUE(saw.ends_with(erase)) << saw;
  }
}

// The sysop's key is this poll's; the caller's character waits in the ring for the next one.
TEST_F(CallerTest, ACallersCharacterIsNotLostToASysopKey) {
  // The caller's character arrives first, yet the sysop's key is returned first.
  Caller("c");
  Key('s');
  EXPECT_EQ(Poll(), 's');
  EXPECT_TRUE(Kit().keyFromLocal);
  EXPECT_EQ(Poll(), 'c');
  EXPECT_FALSE(Kit().keyFromLocal);
}

TEST_F(CallerTest, InAChatBothSidesReachBothScreensInTheirColours) {
  // F1 opens the chat. The sysop's "ab" is already in the keyboard buffer, and the rest follows at
  // ticks 20, 40 and 60, so the order of the typists is fixed. A line that reads EXIT ends the
  // chat.
  Extended(sc::kF1);
  Keys("ab");
  CallerAfter(20, "cd");
  time->KeyAfter(40, {'e', 0});
  CallerAfter(60, "\rEXIT\r");
  EXPECT_EQ(PollUntilTyped(), 0);
  EXPECT_FALSE(Kit().chatActive);

  const std::string green = "\x1B[32m";
  const std::string magenta = "\x1B[35m";
  const std::string saw = CallerSaw();
  // A colour code is sent only when the typist changes, not for each character, and a typed CR
  // goes out as CR LF.
  const std::string typed = green + "ab" + magenta + "cd" + green + "e" + magenta + "\r\nEXIT\r\n";
  EXPECT_NE(saw.find("This is Sysop, How can I help you?\r\n" + typed), std::string::npos) << saw;
  EXPECT_TRUE(saw.ends_with("\r\n\n\x1B[37mEnding Chat.\r\n")) << saw;

  // The chat's greeting comes above the typed text, so its row is searched for rather than
  // assumed.
  int row = 1;
  while (row < 25 && !m->ScreenRow(row).starts_with("abcde")) ++row;
  ASSERT_LT(row, 25) << m->machine.ScreenText();
  // Columns 1, 3 and 5 hold "a", "c" and "e": green for the sysop, magenta for the caller, and
  // green again.
  EXPECT_EQ(m->AttrAt(row, 1), 0x02);
  EXPECT_EQ(m->AttrAt(row, 3), 0x05);
  EXPECT_EQ(m->AttrAt(row, 5), 0x02);
  EXPECT_TRUE(bbs.drop.sysopChatted() || Kit().drop.sysopChatted());
}

TEST_F(CallerTest, UnderAsciiTheChatSendsNoColourCodes) {
  Kit().emulation = "ASC";
  Extended(sc::kF1);
  Keys("ab");
  // The lower-case word ends the chat as well as the capitals do.
  CallerAfter(20, "cd\rexit\r");
  PollUntilTyped();
  const std::string saw = CallerSaw();
  EXPECT_NE(saw.find("\r\nabcd\r\nexit\r\n\r\n\nEnding Chat.\r\n"), std::string::npos) << saw;
  EXPECT_EQ(saw.find('\x1B'), std::string::npos);
}

TEST_F(CallerTest, AHangUpInAChatEndsTheDoor) {
  Extended(sc::kF1);
  time->After(50, [this] { HangUp(); });
  // The poll does not return here: the door ends inside the chat, and the drop file must record
  // both the lost carrier and the chat.
  EXPECT_EQ(ExitCodeOf([&] { PollUntilTyped(); }), 0);
  EXPECT_TRUE(bbs.ReadDrop().carrierLost());
  EXPECT_TRUE(bbs.ReadDrop().sysopChatted());
}

}  // namespace
