// The built door against callers who push on it: a flood at full speed, a caller who stops
// reading, a paste into the chat; and the door started without its standard descriptors or
// stopped while it waits for its caller. Only what happens is checked here; how fast it
// happens and how much memory it takes is measured in bench/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/caller_flood.h"
#include "tests/support/caller_session.h"
#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/listening_port.h"
#include "tests/support/run_program.h"
#include "tests/support/sanitized_build.h"
#include "tests/support/telnet_caller.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ArrangeCaller;
using testing_support::BbsFolder;
using testing_support::CallerSession;
using testing_support::DoorLaunch;
using testing_support::DoorProcess;
using testing_support::KeyPipe;
using testing_support::kGreeting;
using testing_support::kPromptText;
using testing_support::TelnetCaller;

// Only a run that never gets there fails; nothing here measures how fast it got there. A stuck
// caller's door works through its macros' output at a sanitized build's pace, which on two busy
// cores is over a minute.
constexpr auto kSafety = 120s;

std::string DumpDrop(const BbsFolder& bbs) {
  const testing_support::ProgramResult dump =
      testing_support::RunRecordTool({"dump", "drop", bbs.DropPath()});
  EXPECT_EQ(dump.exitCode, 0) << dump.errors;
  return dump.output;
}

enum class Ending { kAltH, kSigterm, kHangUp };

using testing_support::PrintTo;

struct FloodCase {
  std::string name;
  std::string lineOptions;
  Ending ending;
  bool subnegotiation = false;  // the flood is one telnet subnegotiation that never ends
};

class FloodTest : public testing::TestWithParam<FloodCase> {};

// However fast the caller sends, the sysop's keys, a stop and the caller's hang-up still end
// the door, and the drop file says how.
TEST_P(FloodTest, TheDoorEndsWhileACallerFloodsIt) {
  const FloodCase& c = GetParam();
  BbsFolder bbs;
  ArrangeCaller(bbs);
  KeyPipe keys;
  CallerSession session(bbs, c.lineOptions, keys.Path());
  ASSERT_TRUE(session.ReadUntilShown(kPromptText)) << session.screen().Text();
  // The bytes never end the pause ('x' is neither Space nor Enter). A subnegotiation's bytes
  // take their line time like any other, so it floods the door no harder.
  if (c.subnegotiation) {
    constexpr char kTerminalTypeIs[] = "\xFF\xFA\x18\x00";  // IAC SB 24 0, never closed
    ASSERT_EQ(send(session.caller().Socket(), kTerminalTypeIs, 4, MSG_NOSIGNAL), 4);
  }
  testing_support::CallerFlood flood(session.caller().Socket(), "x");
  // The flood has filled the door's own buffer many times over, and then the connection's.
  constexpr std::size_t kFlooded = 1u << 20;
  const auto filled = std::chrono::steady_clock::now() + kSafety;
  while (flood.BytesSent() < kFlooded && std::chrono::steady_clock::now() < filled) {
    session.caller().Read(10ms);
  }
  ASSERT_GE(flood.BytesSent(), kFlooded);

  switch (c.ending) {
    case Ending::kAltH:
      keys.Press("Alt-H");
      break;
    case Ending::kSigterm:
      kill(session.door().Pid(), SIGTERM);
      break;
    case Ending::kHangUp:
      // A close would reach the door only behind everything the flood has queued on the
      // connection (TCP keeps order); a dropped connection reaches it at once.
      flood.Stop();
      session.caller().Drop();
      break;
  }
  // The caller reads on, as a terminal does, until the door has ended.
  const auto giveUp = std::chrono::steady_clock::now() + kSafety;
  while (!session.door().Ended() && std::chrono::steady_clock::now() < giveUp) {
    if (!session.caller().Closed()) session.caller().Read(1ms);
  }
  const std::optional<int> exitCode = session.door().Wait(1s);
  ASSERT_TRUE(exitCode.has_value()) << "the door did not end";
  flood.Stop();
  const std::string drop = DumpDrop(bbs);
  switch (c.ending) {
    case Ending::kAltH:
      EXPECT_EQ(*exitCode, 0) << session.door().Errors();
      EXPECT_NE(drop.find("carrierLost=false"), std::string::npos) << drop;
      break;
    case Ending::kSigterm:
      EXPECT_EQ(*exitCode, 128 + SIGTERM) << session.door().Errors();
      break;
    case Ending::kHangUp:
      EXPECT_EQ(*exitCode, 0) << session.door().Errors();
      EXPECT_NE(drop.find("carrierLost=true"), std::string::npos) << drop;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, FloodTest,
                         testing::Values(FloodCase{"RawAltH", ",raw", Ending::kAltH},
                                         FloodCase{"RawSigterm", ",raw", Ending::kSigterm},
                                         FloodCase{"RawHangUp", ",raw", Ending::kHangUp},
                                         FloodCase{"PacedAltH", ",raw,pace", Ending::kAltH},
                                         FloodCase{"PacedHangUp", ",raw,pace", Ending::kHangUp},
                                         FloodCase{"TelnetSigterm", "", Ending::kSigterm},
                                         FloodCase{"TelnetHangUp", "", Ending::kHangUp},
                                         FloodCase{"SubnegotiationAltH", "", Ending::kAltH, true},
                                         FloodCase{"PassiveSubnegotiationHangUp", ",telnet=passive",
                                                   Ending::kHangUp, true}),
                         [](const testing::TestParamInfo<FloodCase>& row) {
                           return row.param.name;
                         });

struct StuckCase {
  std::string name;
  Ending ending;  // kHangUp stands for the time running out here: the sysop takes it all away
};

class StuckCallerTest : public testing::TestWithParam<StuckCase> {};

// A caller who read a lot and then stopped reading leaves the door's output with nowhere to
// go; a key of the caller's that wants an answer must not wedge the door: the time-out, Alt-H
// and a stop still end it, and a planned end still writes the drop file back.
TEST_P(StuckCallerTest, TheDoorStillEndsWhenTheCallerStopsReading) {
  const StuckCase& c = GetParam();
  constexpr std::size_t kReadFirst = testing_support::kSanitizedBuild ? 256u << 10 : 2u << 20;
  BbsFolder bbs;
  ArrangeCaller(bbs);
  const std::int32_t timeLeft = 600;
  bbs.drop.setTimeLeft(timeLeft);
  bbs.config.setMacro(1, std::string(64, 'M'));
  bbs.Write();
  const std::string dropBefore = bbs.DropBytes();
  KeyPipe keys;
  CallerSession session(bbs, ",raw", keys.Path());
  ASSERT_TRUE(session.ReadUntilShown(kPromptText)) << session.screen().Text();
  keys.Press("F1");
  ASSERT_TRUE(session.ReadUntilShown(kGreeting)) << session.screen().Text();

  // The sysop's macros make output; the caller reads 2 MiB of it (less in a sanitized build),
  // then no more.
  std::size_t read = 0;
  session.caller().onData = [&](std::string_view data) { read += data.size(); };
  const auto readEnough = std::chrono::steady_clock::now() + kSafety;
  while (read < kReadFirst && std::chrono::steady_clock::now() < readEnough) {
    keys.Press("Shift-F1 Shift-F1 Shift-F1 Shift-F1 Shift-F1 Shift-F1 Shift-F1 Shift-F1");
    session.caller().Read(1ms);
  }
  ASSERT_GE(read, kReadFirst);
  for (int i = 0; i < 2000; ++i) keys.Press("Shift-F1");  // more than every buffer holds
  session.caller().Type(" ");

  switch (c.ending) {
    case Ending::kAltH:
      keys.Press("Alt-H");
      break;
    case Ending::kSigterm:
      kill(session.door().Pid(), SIGTERM);
      break;
    case Ending::kHangUp:
      keys.Press("PgDn PgDn PgDn");  // five minutes each: the time runs out while stuck
      break;
  }
  const std::optional<int> exitCode = session.door().Wait(kSafety);
  ASSERT_TRUE(exitCode.has_value()) << "the door is wedged";
  if (c.ending == Ending::kSigterm) {
    EXPECT_EQ(*exitCode, 128 + SIGTERM) << session.door().Errors();
    EXPECT_EQ(bbs.DropBytes(), dropBefore) << "a stop leaves the drop file as the BBS wrote it";
    return;
  }
  EXPECT_EQ(*exitCode, 0) << session.door().Errors();
  const kit::DropRecord after = bbs.ReadDrop();
  EXPECT_TRUE(after.sysopChatted()) << "the drop file was written back";
  EXPECT_FALSE(after.carrierLost());
  // However fast the call went, the time left never grows; the sysop's PgDn took it all.
  if (c.ending == Ending::kHangUp) {
    EXPECT_LE(after.timeLeft(), 0);
  } else {
    EXPECT_LE(after.timeLeft(), timeLeft);
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, StuckCallerTest,
                         testing::Values(StuckCase{"AltH", Ending::kAltH},
                                         StuckCase{"Sigterm", Ending::kSigterm},
                                         StuckCase{"TimeOut", Ending::kHangUp}),
                         [](const testing::TestParamInfo<StuckCase>& row) {
                           return row.param.name;
                         });

struct PasteCase {
  std::string name;
  std::int32_t baud;
  std::string lineOptions;
  bool oneLine;  // no line break at all: the chat wraps the words, its echo longer than the paste
};

class PasteTest : public testing::TestWithParam<PasteCase> {};

// What the caller's screen holds of the door's echo, as text: the ANSI sequences taken out (a
// sequence may be split between two reads), each backspace taking back the character before
// it, and each line break the door made by wrapping a word given back as the space it stood
// for.
class EchoedText {
 public:
  explicit EchoedText(bool wrapsAreSpaces) : wrapsAreSpaces_(wrapsAreSpaces) {}
  void Add(std::string_view bytes) {
    for (const char byte : bytes) {
      switch (state_) {
        case State::kText:
          Put(byte);
          break;
        case State::kEscape:
          if (byte == '[') {
            state_ = State::kSequence;
          } else if (byte != '\x1B') {
            state_ = State::kText;
            Put(byte);
          }
          break;
        case State::kSequence:
          if (byte >= '@' && byte <= '~') state_ = State::kText;
          break;
      }
    }
  }
  const std::string& Text() const { return text_; }

 private:
  void Put(char byte) {
    if (byte == '\x1B') {
      state_ = State::kEscape;
    } else if (byte == '\b') {
      if (!text_.empty()) text_.pop_back();
    } else if (byte == '\n' && wrapsAreSpaces_ && !text_.empty() && text_.back() == '\r') {
      text_.back() = ' ';
    } else {
      text_ += byte;
    }
  }
  enum class State { kText, kEscape, kSequence };
  const bool wrapsAreSpaces_;
  State state_ = State::kText;
  std::string text_;
};

// A paste of more than the line and the receive ring hold together (16 KiB; 8 KiB, still more,
// in a sanitized build) into the chat comes back as the door's echo, whole and in order: the
// caller's bytes wait on the connection while the door takes them, and RTS holds them back
// while the door's echo, longer than the paste once the chat wraps its words, goes out.
TEST_P(PasteTest, APasteIntoTheChatComesBackWhole) {
  const PasteCase& c = GetParam();
  BbsFolder bbs;
  ArrangeCaller(bbs);
  bbs.drop.setBaudRate(c.baud);
  bbs.Write();
  KeyPipe keys;
  CallerSession session(bbs, c.lineOptions, keys.Path());
  ASSERT_TRUE(session.ReadUntilShown(kPromptText)) << session.screen().Text();
  keys.Press("F1");
  ASSERT_TRUE(session.ReadUntilShown(kGreeting)) << session.screen().Text();

  // Lines of 60 characters, or words of 2 to 9 letters with no break at all.
  std::string paste;
  constexpr std::size_t kPasteBytes = testing_support::kSanitizedBuild ? 8192 : 16384;
  for (int line = 0; paste.size() < kPasteBytes; ++line) {
    std::string text = "line " + std::to_string(line) + ": ";
    while (text.size() < 60) {
      text += static_cast<char>('a' + (text.size() + line) % 26);
      if (c.oneLine && (text.size() + line) % 9 == 0) text += ' ';
    }
    paste += text + (c.oneLine ? " " : "\r");
  }
  EchoedText echoed(c.oneLine);
  session.caller().onData = [&](std::string_view data) { echoed.Add(data); };
  session.caller().Type(paste);
  std::string expected;
  for (const char ch : paste) expected += ch == '\r' ? std::string("\r\n") : std::string(1, ch);
  // Looked for only once enough has come: the echo arrives in many small reads.
  ASSERT_TRUE(session.caller().ReadUntil(
      [&] {
        return echoed.Text().size() >= expected.size() &&
               echoed.Text().find(expected) != std::string::npos;
      },
      kSafety))
      << "echoed " << echoed.Text().size() << " of " << expected.size();
  keys.Press("Esc");
  keys.Press("Alt-H");
  const std::optional<int> exitCode = session.door().Wait(kSafety);
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0) << session.door().Errors();
}

std::vector<PasteCase> PasteCases() {
  std::vector<PasteCase> cases;
  for (const bool oneLine : {false, true}) {
    for (const std::int32_t baud : {38400, 115200}) {
      for (const auto& [name, options] : {std::pair<std::string, std::string>{"Raw", ",raw"},
                                          {"PacedRaw", ",raw,pace"},
                                          {"Telnet", ""},
                                          {"PacedTelnet", ",pace"}}) {
        cases.push_back({name + std::to_string(baud) + (oneLine ? "OneLine" : "Lines"), baud,
                         options, oneLine});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Lines, PasteTest, testing::ValuesIn(PasteCases()),
                         [](const testing::TestParamInfo<PasteCase>& row) {
                           return row.param.name;
                         });

// A BBS's stop while the door still waits for its caller ends it as a stop at any other time:
// at once, with a word on standard error and the signal's exit code.
TEST(WaitingForACallerTest, AStopEndsTheWait) {
  BbsFolder bbs;
  ArrangeCaller(bbs);
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    DoorLaunch launch;
    launch.environment = bbs.Environment();
    launch.environment.push_back("PC_COM1=tcp-listen:127.0.0.1:0");
    launch.directory = bbs.BbsPath();
    DoorProcess door(launch);
    ASSERT_TRUE(door.WaitUntilListening(kSafety)) << door.Errors();
    kill(door.Pid(), signal);
    const std::optional<int> exitCode = door.Wait(kSafety);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 128 + signal);
    EXPECT_NE(door.Errors().find("stopped by a signal while waiting for a caller"),
              std::string::npos)
        << door.Errors();
  }
}

// Started with standard input, output and error closed, the door opens them on /dev/null, so
// its own sockets and files never take those numbers, and it serves its caller.
TEST(ClosedDescriptorsTest, TheDoorServesItsCallerWithoutStandardDescriptors) {
  BbsFolder bbs;
  ArrangeCaller(bbs);
  DoorLaunch launch;
  launch.environment = bbs.Environment();
  launch.environment.push_back("PC_COM1=tcp-listen:127.0.0.1:0");
  launch.directory = bbs.BbsPath();
  launch.standardDescriptorsClosed = true;
  DoorProcess door(launch);

  // The door's word on where it listens went to /dev/null: the caller looks at its sockets.
  std::optional<std::uint16_t> port;
  const auto giveUp = std::chrono::steady_clock::now() + kSafety;
  while (!(port = testing_support::ListeningTcpPort(door.Pid())) && !door.Ended() &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(port) << "the door does not listen";
  TelnetCaller caller(*port, TelnetCaller::Mode::kTelnet);
  std::string seen;
  caller.onData = [&](std::string_view data) { seen.append(data); };
  ASSERT_TRUE(caller.ReadUntil([&] { return seen.find(kPromptText) != std::string::npos; },
                               std::chrono::duration_cast<std::chrono::seconds>(kSafety)));
  caller.Type(" ");
  EXPECT_TRUE(caller.ReadToEnd(std::chrono::duration_cast<std::chrono::seconds>(kSafety)));
  EXPECT_EQ(door.Wait(kSafety), 0);
}

}  // namespace

class JunkTest : public testing::TestWithParam<std::pair<std::string, std::string>> {};

// Random bytes into the chat on a UTF-8 line (broken sequences, controls, ESC, and on telnet
// IAC) are taken and echoed as the chat takes any typing, and leave it working: a line typed
// after them comes back.
TEST_P(JunkTest, JunkIntoTheChatLeavesItWorking) {
  BbsFolder bbs;
  ArrangeCaller(bbs);
  bbs.drop.setBaudRate(38400);
  bbs.Write();
  KeyPipe keys;
  CallerSession session(bbs, GetParam().second, keys.Path());
  ASSERT_TRUE(session.ReadUntilShown(kPromptText)) << session.screen().Text();
  keys.Press("F1");
  ASSERT_TRUE(session.ReadUntilShown(kGreeting)) << session.screen().Text();
  std::string echo;
  session.caller().onData = [&](std::string_view data) { echo += data; };
  std::string junk;
  std::uint32_t state = 12345;
  while (junk.size() < 8192) {
    state = state * 1103515245u + 12345u;
    junk += static_cast<char>((state >> 16) & 0xFF);
  }
  session.caller().Type(junk);
  session.caller().Type(
      "\r\x18"
      "after the junk\r");  // Enter, ^X: a clean line
  ASSERT_TRUE(session.caller().ReadUntil(
      [&] { return echo.find("after the junk") != std::string::npos; }, kSafety))
      << "echoed " << echo.size() << " bytes";
  EXPECT_GT(echo.size(), junk.size() / 2) << "the junk's characters are echoed as they come";
  keys.Press("Esc");
  keys.Press("Alt-H");
  const std::optional<int> exitCode = session.door().Wait(kSafety);
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0) << session.door().Errors();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, JunkTest,
    testing::Values(std::pair<std::string, std::string>{"RawUtf8", ",raw,utf8"},
                    std::pair<std::string, std::string>{"PacedTelnetUtf8", ",utf8,pace"}),
    [](const auto& row) { return row.param.first; });
