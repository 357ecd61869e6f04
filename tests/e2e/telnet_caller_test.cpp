// The built door with a real caller: a telnet (or raw) client on a loopback TCP connection to
// PC_COM1=tcp-listen, whose byte stream a real terminal emulator (libvterm) renders. What the
// caller sees, how the door ends, and what it leaves in the drop file, on each UART variant;
// a caller who hangs up at any point; the pause and the chat from the caller's side.
#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/caller_session.h"
#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/vterm_screen.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ArrangeCaller;
using testing_support::BbsFolder;
using testing_support::CallerSession;
using testing_support::DoorLaunch;
using testing_support::DoorProcess;
using testing_support::KeyPipe;
using testing_support::kGreeting;
using testing_support::kMessageAfter;
using testing_support::kMessageBefore;
using testing_support::kPromptText;
using testing_support::RecordBytes;
using testing_support::TelnetCaller;
using testing_support::VtermScreen;

// Only a run that never gets there fails; nothing here measures how fast it got there.
constexpr auto kSafety = 30s;

// The logo, frame and message take the caller's rows 1 to 7; locally they sit two rows lower,
// under the status bar.
constexpr int kLogoRows = 7;
constexpr int kStatusBarRows = 2;

// The ANSI colour of a PC colour 0 to 7: bits 0 and 2 exchanged.
int AnsiOf(int pcColour) {
  return (pcColour & 2) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2);
}

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < screen.size()) {
    const std::size_t end = screen.find('\n', start);
    rows.push_back(screen.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return rows;
}

// The caller's logo rows hold what the sysop's screen holds, cell by cell.
void ExpectLogoAsOnTheLocalScreen(const VtermScreen& screen, const std::string& localDump) {
  const std::vector<std::string> local = Rows(localDump);
  ASSERT_GE(local.size(), static_cast<std::size_t>(kLogoRows + kStatusBarRows)) << localDump;
  for (int row = 1; row <= kLogoRows; ++row) {
    EXPECT_EQ(screen.RowText(row), local[static_cast<std::size_t>(row + kStatusBarRows - 1)])
        << "caller's row " << row;
  }
}

// The colours the caller's terminal shows, by what each cell is: the letters of the block art
// in colours 5 and 6, the ".:" accents in 2 and the "-" runs in 1; the frame in 1 with its two
// labels in 3; all on the default or black background.
void ExpectLogoColours(const VtermScreen& screen) {
  std::set<int> letterColours;
  for (int row = 1; row <= kLogoRows; ++row) {
    const std::string text = screen.RowText(row);
    for (int column = 1; column <= screen.Columns(); ++column) {
      const char c = text[static_cast<std::size_t>(column - 1)];
      if (c == ' ') continue;
      const int shown = screen.ForegroundAt(row, column);
      const int background = screen.BackgroundAt(row, column);
      EXPECT_TRUE(background == VtermScreen::kDefaultColour || background == 0)
          << "row " << row << " column " << column;
      if (row <= 4) {
        if (c == '.' || c == ':') {
          EXPECT_EQ(shown, AnsiOf(2)) << "accent at row " << row << " column " << column;
        } else if (c == '-') {
          EXPECT_EQ(shown, AnsiOf(1)) << "rule at row " << row << " column " << column;
        } else {
          EXPECT_TRUE(shown == AnsiOf(5) || shown == AnsiOf(6))
              << "letter '" << c << "' at row " << row << " column " << column << " is " << shown;
          letterColours.insert(shown);
        }
        continue;
      }
      if (row == kLogoRows) {
        const std::size_t tag = text.find("/Q");
        const std::size_t product = text.find("Lumbrack 1.0b Tarnoc '97");
        const auto at = static_cast<std::size_t>(column - 1);
        const bool label = (at >= tag && at < tag + 2) || (at >= product && at < product + 24);
        EXPECT_EQ(shown, AnsiOf(label ? 3 : 1)) << "frame bottom at column " << column;
        continue;
      }
      if (column < 5 || column > 78) {  // the frame's sides; the message sits between them
        EXPECT_EQ(shown, AnsiOf(1)) << "frame side at row " << row << " column " << column;
      }
    }
  }
  EXPECT_EQ(letterColours, (std::set<int>{AnsiOf(5), AnsiOf(6)}));
}

// Row 5 from column 5: the name in colour 7, " wrote" in 7, ": " in 3.
void ExpectMessageColours(const VtermScreen& screen) {
  const std::string row5 = screen.RowText(5);
  const std::size_t wrote = row5.find("Ada Quill wrote: ");
  ASSERT_EQ(wrote, 4u) << row5;
  for (std::size_t i = 0; i < 15; ++i) {
    if (row5[wrote + i] == ' ') continue;
    EXPECT_EQ(screen.ForegroundAt(5, static_cast<int>(wrote + i + 1)), AnsiOf(7)) << i;
  }
  EXPECT_EQ(screen.ForegroundAt(5, static_cast<int>(wrote + 16)), AnsiOf(3));
}

// ---------------------------------------------------------------------------------------------
// A whole call, on each UART variant, on telnet and raw.

using testing_support::PrintTo;

struct LineCase {
  std::string name;
  std::string options;  // appended to PC_COM1
};

class WholeCallTest : public testing::TestWithParam<LineCase> {};

TEST_P(WholeCallTest, CallerSeesTheLogoInItsColoursAndTheDoorEndsCleanly) {
  const LineCase& line = GetParam();
  BbsFolder bbs;
  ArrangeCaller(bbs);
  CallerSession session(bbs, line.options);
  TelnetCaller& caller = session.caller();

  ASSERT_TRUE(session.ReadUntilShown(kPromptText)) << session.screen().Text();
  if (line.options.find("raw") != std::string::npos) {
    EXPECT_EQ(caller.Wire(), caller.Received()) << "no telnet commands on a raw line";
  } else {
    EXPECT_TRUE(caller.DoorUses(TelnetCaller::kEcho));
    EXPECT_TRUE(caller.DoorUses(TelnetCaller::kSuppressGoAhead));
    EXPECT_TRUE(caller.DoorUses(TelnetCaller::kBinary));
    EXPECT_TRUE(caller.WeUse(TelnetCaller::kBinary));
  }
  caller.PressEnter();
  ASSERT_TRUE(caller.ReadToEnd(kSafety)) << "the door kept the line open";
  const std::optional<int> exitCode = session.door().Wait(kSafety);
  ASSERT_TRUE(exitCode.has_value()) << "the door hung after its caller's screen";
  EXPECT_EQ(*exitCode, 0) << session.door().Errors();

  const VtermScreen& screen = session.screen();
  EXPECT_EQ(caller.Received().substr(0, 7), "\x1B[2J\x1B[H") << "the screen is cleared first";
  ExpectLogoAsOnTheLocalScreen(screen, session.door().Screen());
  ExpectLogoColours(screen);
  ExpectMessageColours(screen);
  const std::string message = std::string(kMessageBefore) + kMessageAfter;
  EXPECT_EQ(screen.RowText(6).substr(4, message.size()), message)
      << "the prompt is gone and the text went on where it stood";
  EXPECT_EQ(screen.CursorRow(), kLogoRows) << "after the message's line end";
  EXPECT_EQ(screen.CursorColumn(), 1);

  const std::string dropAfter = bbs.DropBytes();
  ASSERT_EQ(dropAfter.size(), kit::DropRecord::kSize);
  const kit::DropRecord after = bbs.ReadDrop();
  EXPECT_FALSE(after.carrierLost());
  kit::DropRecord expected = bbs.drop;
  expected.setTimeLeft(after.timeLeft());
  EXPECT_EQ(dropAfter, RecordBytes(expected)) << "only the time left changed";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WholeCallTest,
    testing::Values(LineCase{"Uart8250B", ",type=8250B"}, LineCase{"Uart16450", ",type=16450"},
                    LineCase{"Uart16550", ",type=16550"}, LineCase{"Uart16550A", ",type=16550A"},
                    LineCase{"Raw", ",raw"}, LineCase{"Raw8250B", ",raw,type=8250B"},
                    LineCase{"Paced16550A", ",pace"}, LineCase{"Paced8250B", ",pace,type=8250B"}),
    [](const testing::TestParamInfo<LineCase>& row) { return row.param.name; });

TEST(NoUartTest, APortWithNoUartEndsWithTheStatusAndLeavesTheDropFile) {
  BbsFolder bbs;
  ArrangeCaller(bbs);
  const std::string dropBefore = bbs.DropBytes();
  testing_support::ProgramRun run;
  run.arguments = {"1"};
  run.environment = bbs.Environment();
  run.environment.push_back("PC_COM1=none");
  run.directory = bbs.BbsPath();
  const testing_support::DoorResult result = testing_support::RunDoor(run);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_NE(result.screen.find("\u25A0 Failed to open port: 8906"), std::string::npos)
      << result.screen;
  EXPECT_EQ(bbs.DropBytes(), dropBefore);
}

// ---------------------------------------------------------------------------------------------
// A caller who hangs up: whenever it happens, the door ends by itself, with the carrier loss
// in the drop file. The hang-up comes as the connection's end, or as SIGHUP from a BBS that
// lost its caller while the connection to the door stays open.

struct HangUpCase {
  std::string name;
  // Gets the call to the point of the hang-up; the sysop's keys go to `keys`.
  std::function<void(CallerSession&, KeyPipe& keys)> before;
  bool chatted;
  bool bySignal = false;  // SIGHUP to the door rather than the connection's end
};

class HangUpTest : public testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpTest, TheDoorEndsWithTheCarrierLossWritten) {
  const HangUpCase& hangUp = GetParam();
  BbsFolder bbs;
  ArrangeCaller(bbs);
  KeyPipe keys;
  CallerSession session(bbs, "", keys.Path());
  hangUp.before(session, keys);
  if (hangUp.bySignal) {
    ASSERT_EQ(kill(session.door().Pid(), SIGHUP), 0);
  } else {
    session.caller().HangUp();
  }

  const std::optional<int> exitCode = session.door().Wait(kSafety);
  ASSERT_TRUE(exitCode.has_value()) << "the door hung after the caller left\n"
                                    << session.screen().Text();
  EXPECT_EQ(*exitCode, 0) << session.door().Errors();
  const testing_support::ProgramResult dump =
      testing_support::RunRecordTool({"dump", "drop", bbs.DropPath()});
  ASSERT_EQ(dump.exitCode, 0) << dump.errors;
  EXPECT_NE(dump.output.find("carrierLost=true"), std::string::npos) << dump.output;
  EXPECT_EQ(bbs.DropBytes().size(), kit::DropRecord::kSize);
  EXPECT_EQ(bbs.ReadDrop().sysopChatted(), hangUp.chatted);
}

void AtThePrompt(CallerSession& session) {
  ASSERT_TRUE(session.ReadUntilShown(kPromptText)) << session.screen().Text();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HangUpTest,
    testing::Values(
        HangUpCase{"BeforeTheOutputEnds", [](CallerSession&, KeyPipe&) {}, false},
        HangUpCase{"AtThePause", [](CallerSession& session, KeyPipe&) { AtThePrompt(session); },
                   false},
        HangUpCase{"AfterALoneEsc",
                   [](CallerSession& session, KeyPipe&) {
                     AtThePrompt(session);
                     session.caller().Type("\x1B");
                   },
                   false},
        HangUpCase{"InAChat",
                   [](CallerSession& session, KeyPipe& keys) {
                     AtThePrompt(session);
                     keys.Press("F1");
                     ASSERT_TRUE(session.ReadUntilShown(kGreeting)) << session.screen().Text();
                   },
                   true},
        HangUpCase{"AfterALoneEscInAChat",
                   [](CallerSession& session, KeyPipe& keys) {
                     AtThePrompt(session);
                     keys.Press("F1");
                     ASSERT_TRUE(session.ReadUntilShown(kGreeting)) << session.screen().Text();
                     session.caller().Type("\x1B");
                   },
                   true},
        HangUpCase{"SighupAtThePause",
                   [](CallerSession& session, KeyPipe&) { AtThePrompt(session); }, false, true},
        HangUpCase{"SighupInAChat",
                   [](CallerSession& session, KeyPipe& keys) {
                     AtThePrompt(session);
                     keys.Press("F1");
                     ASSERT_TRUE(session.ReadUntilShown(kGreeting)) << session.screen().Text();
                   },
                   true, true}),
    [](const testing::TestParamInfo<HangUpCase>& row) { return row.param.name; });

// ---------------------------------------------------------------------------------------------
// The chat from the caller's side: both sides' text on the caller's screen, each in its colour.

// The first cell of `text` on the screen, as (row, column), or (0, 0).
std::pair<int, int> Find(const VtermScreen& screen, const std::string& text) {
  for (int row = 1; row <= screen.Rows(); ++row) {
    const std::size_t at = screen.RowText(row).find(text);
    if (at != std::string::npos) return {row, static_cast<int>(at) + 1};
  }
  return {0, 0};
}

void ExpectColoured(const VtermScreen& screen, const std::string& text, int pcColour) {
  const auto [row, column] = Find(screen, text);
  ASSERT_NE(row, 0) << "\"" << text << "\" is not on\n" << screen.Text();
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    if (text[static_cast<std::size_t>(i)] == ' ') continue;
    EXPECT_EQ(screen.ForegroundAt(row, column + i), AnsiOf(pcColour))
        << "\"" << text << "\" at offset " << i;
  }
}

TEST(ChatTest, BothSidesSeeBothSidesInTheirColoursAndExitEndsIt) {
  BbsFolder bbs;
  ArrangeCaller(bbs);
  KeyPipe keys;
  CallerSession session(bbs, "", keys.Path());
  TelnetCaller& caller = session.caller();
  const VtermScreen& screen = session.screen();

  ASSERT_TRUE(session.ReadUntilShown(kPromptText)) << screen.Text();
  keys.Press("F1");
  ASSERT_TRUE(session.ReadUntilShown(kGreeting)) << screen.Text();
  keys.Press("\"hello caller\" Enter");
  ASSERT_TRUE(session.ReadUntilShown("hello caller")) << screen.Text();
  caller.Type("hi sysop");
  caller.PressEnter();
  // The sysop waits for the caller's Enter: a poll that finds keys on both sides keeps only
  // the sysop's.
  ASSERT_TRUE(caller.ReadUntil(
      [&] {
        const int row = Find(screen, "hi sysop").first;
        return row != 0 && screen.CursorRow() > row;
      },
      kSafety))
      << screen.Text();
  keys.Press("\"bye\" Enter");
  ASSERT_TRUE(session.ReadUntilShown("bye")) << screen.Text();
  caller.Type("ExIt");
  caller.PressEnter();
  ASSERT_TRUE(caller.ReadToEnd(kSafety)) << "the door kept the line open\n" << screen.Text();
  const std::optional<int> exitCode = session.door().Wait(kSafety);
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0) << session.door().Errors();

  ExpectColoured(screen, kGreeting, 7);
  ExpectColoured(screen, "hello caller", 2);
  ExpectColoured(screen, "hi sysop", 5);
  ExpectColoured(screen, "bye", 2);
  ExpectColoured(screen, "ExIt", 5);
  ExpectColoured(screen, "Ending Chat.", 7);
  // The chat began at the pause: once it has ended, the pause ends too and the text goes on
  // after the chat's last words.
  const auto [endRow, endColumn] = Find(screen, "Ending Chat.");
  EXPECT_EQ(Find(screen, std::string(kMessageAfter).substr(1)).first, endRow + 1) << screen.Text();

  // The sysop saw the same conversation.
  const std::string local = session.door().Screen();
  for (const char* text : {kGreeting, "hello caller", "hi sysop", "Ending Chat."}) {
    EXPECT_NE(local.find(text), std::string::npos) << text << " is not on\n" << local;
  }
  const kit::DropRecord after = bbs.ReadDrop();
  EXPECT_TRUE(after.sysopChatted());
  EXPECT_FALSE(after.carrierLost());
}

// Where the chat's greeting stands. It goes out as CR LF LF and the greeting through the
// colour-code writer: the caller's terminal goes down a row for each LF, to the row below the
// frame, while the sysop's screen is drawn at the kit's own cursor, for which CR alone is a
// new row and an LF moves nothing, so there the greeting covers the frame's bottom row. What
// follows in the chat goes on from each screen's own cursor, the row below the greeting.
TEST(ChatTest, TheGreetingStandsWhereEachScreensCursorPutsIt) {
  BbsFolder bbs;
  ArrangeCaller(bbs);
  KeyPipe keys;
  CallerSession session(bbs, "", keys.Path());
  const VtermScreen& screen = session.screen();
  ASSERT_TRUE(session.ReadUntilShown(kPromptText)) << screen.Text();
  keys.Press("F1");
  ASSERT_TRUE(session.ReadUntilShown(kGreeting)) << screen.Text();
  keys.Press("\"hello caller\"");
  ASSERT_TRUE(session.ReadUntilShown("hello caller")) << screen.Text();
  keys.Press("Alt-X");
  ASSERT_TRUE(session.caller().ReadToEnd(kSafety)) << screen.Text();
  ASSERT_EQ(session.door().Wait(kSafety), 0) << session.door().Errors();

  // The caller's terminal: the frame's bottom on row 7, the greeting below it.
  const int frameRow = Find(screen, "`--[/Q]---").first;
  EXPECT_EQ(frameRow, 7) << screen.Text();
  EXPECT_EQ(Find(screen, kGreeting), std::make_pair(frameRow + 1, 1)) << screen.Text();
  EXPECT_EQ(Find(screen, "hello caller"), std::make_pair(frameRow + 2, 1)) << screen.Text();

  // The sysop's screen, below the status bar's two rows: the message on screen row 8, and on
  // the row after it, where the frame's bottom was, the greeting with what is left of the frame.
  std::vector<std::string> rows;
  std::istringstream dump(session.door().Screen());
  for (std::string row; std::getline(dump, row);) rows.push_back(row);
  ASSERT_GE(rows.size(), 11u) << session.door().Screen();
  EXPECT_NE(rows[7].find(kMessageBefore), std::string::npos) << session.door().Screen();
  EXPECT_EQ(rows[8].rfind(std::string(kGreeting) + "-----", 0), 0u) << session.door().Screen();
  EXPECT_NE(rows[8].find("[Lumbrack 1.0b Tarnoc '97]--'"), std::string::npos) << rows[8];
  EXPECT_EQ(rows[9].rfind("hello caller", 0), 0u) << session.door().Screen();
}

}  // namespace
