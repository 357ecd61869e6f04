// The door's screen as the caller's terminal (libvterm fed with the capture file) and the
// sysop's local screen (video memory) show it.
#include "door/logo.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/capture_file.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/program_end.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

using testing_support::CaptureFile;
using testing_support::ExitCodeOf;
using testing_support::KitOnMachine;
using testing_support::TempDir;
using testing_support::VtermScreen;

// ANSI palette indexes of the PC colours the screen uses.
constexpr int kBlue = 4;     // PC 1
constexpr int kGreen = 2;    // PC 2
constexpr int kCyan = 6;     // PC 3
constexpr int kMagenta = 5;  // PC 5
constexpr int kBrown = 3;    // PC 6
constexpr int kGrey = 7;     // PC 7

// A caller in local mode with capture on and the status bar off, the message file in the
// machine's current directory.
struct DoorRun {
  // The machine starts in the temporary folder, so the message file written there is the one the
  // door finds by name. A null messageFile writes nothing, which differs from a pointer to an
  // empty string: that leaves an empty file in place.
  explicit DoorRun(const std::string* messageFile) : m(InFolder(dir)), capture(m.kit) {
    if (messageFile != nullptr) testing_support::WriteWholeFile(dir / "kelvo.src", *messageFile);
    m.kit.drop.setLocalMode(true);
    m.kit.emulation = "ANS";
    m.kit.screenRows = 25;
    // Somewhere down the screen, as the BBS left it.
    m.pc().console.GotoXY(1, 18);
    // The kit's own idea of the cursor is set to the same place as the console's, column 1 of row
    // 18, so the two agree when the logo starts.
    m.kit.kitColumn = 1;
    m.kit.kitRow = 18;
  }
  // Static because it runs in the initializer of m, before the machine exists; it needs only the
  // folder.
  static pc::MachineConfig InFolder(const TempDir& folder) {
    pc::MachineConfig config;
    config.currentDirectory = folder.Path();
    return config;
  }
  // The caller's terminal after the bytes sent so far.
  void ShowCaller(VtermScreen& terminal) { terminal.Feed(capture.Sent()); }

  // The declaration order matters: members are built from top to bottom, m takes its directory
  // from dir, and capture takes the kit from m. Destruction runs the other way, so the folder
  // outlasts the machine.
  TempDir dir;
  KitOnMachine m;
  CaptureFile capture;
};

// A row of blanks gives npos, and npos + 1 wraps to 0, so the whole row is erased and the result
// is empty.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

TEST(Logo, TheCallerSeesTheLogoTheFrameAndTheMessage) {
  const std::string file = "Bob\r\nHello\r\n";
  DoorRun run(&file);
  door::ShowLogo(run.m.kit);
  VtermScreen caller;
  run.ShowCaller(caller);

  // The logo in rows 1 to 4, 76 and then 79 columns wide, made of its own characters only.
  const int widths[] = {76, 79, 79, 79};
  int magenta = 0, brown = 0;
  for (int row = 1; row <= 4; ++row) {
    const std::string text = caller.RowText(row);
    EXPECT_EQ(Trimmed(text).size(), static_cast<std::size_t>(widths[row - 1])) << "row " << row;
    EXPECT_EQ(text.find_first_not_of("/(_\\|l-.: "), std::string::npos) << text;
    for (int column = 1; column <= 80; ++column) {
      // Screen columns count from 1 and string positions from 0, hence the minus one.
      const char c = text[column - 1];
      const int colour = caller.ForegroundAt(row, column);
      if (c == ' ') continue;
      EXPECT_FALSE(caller.BoldAt(row, column));
      EXPECT_EQ(caller.BackgroundAt(row, column), VtermScreen::kDefaultColour);
      if (c == '.' || c == ':') {
        EXPECT_EQ(colour, kGreen) << "row " << row << ", column " << column;
      } else if (c == '-') {
        EXPECT_EQ(colour, kBlue) << "row " << row << ", column " << column;
      } else {
        // What is left are the strokes of the letters, which may have either colour; the counts
        // make sure that both really occur.
        EXPECT_TRUE(colour == kMagenta || colour == kBrown)
            << "row " << row << ", column " << column;
        (colour == kMagenta ? magenta : brown)++;
      }
    }
  }
  EXPECT_GT(magenta, 0);
  EXPECT_GT(brown, 0);

  // The frame: its sides in rows 5 and 6, its bottom in row 7, in blue with the tags in cyan.
  const std::string bottom =
      " `--[/Q]------------------------------------------[Lumbrack 1.0b Tarnoc '97]--'";
  EXPECT_EQ(Trimmed(caller.RowText(7)), bottom);
  for (int row : {5, 6}) {
    EXPECT_EQ(caller.CharAt(row, 2), U'|');
    EXPECT_EQ(caller.CharAt(row, 79), U'|');
    EXPECT_EQ(caller.ForegroundAt(row, 2), kBlue);
    EXPECT_EQ(caller.ForegroundAt(row, 79), kBlue);
  }
  EXPECT_EQ(caller.ForegroundAt(7, 2), kBlue);
  EXPECT_EQ(caller.ForegroundAt(7, 6), kCyan);   // "/Q"
  EXPECT_EQ(caller.ForegroundAt(7, 53), kCyan);  // "Lumbrack 1.0b ..."
  EXPECT_EQ(caller.ForegroundAt(7, 79), kBlue);

  // The message inside the frame.
  EXPECT_EQ(caller.RowText(5).substr(0, 15), " |  Bob wrote: ");
  EXPECT_EQ(caller.RowText(6).substr(0, 10), " |  Hello ");
  // Column 5 is the first inside the frame's margin: "Bob" takes columns 5 to 7, "wrote" 9 to 13
  // and the colon 14.
  EXPECT_EQ(caller.ForegroundAt(5, 5), kGrey);
  EXPECT_EQ(caller.ForegroundAt(5, 9), kGrey);   // "wrote"
  EXPECT_EQ(caller.ForegroundAt(5, 14), kCyan);  // ":"
  EXPECT_EQ(caller.ForegroundAt(6, 5), kGrey);
  // The line end after the message on row 6 leaves the cursor at the start of row 7, on the
  // frame's bottom line, which stays as drawn.
  EXPECT_EQ(caller.CursorRow(), 7);
  EXPECT_EQ(caller.CursorColumn(), 1);
}

TEST(Logo, TheStreamStartsWithTheClearAndEndsWithTheMessage) {
  const std::string file = "Bob\r\nHello\r\n";
  DoorRun run(&file);
  door::ShowLogo(run.m.kit);
  const std::string sent = run.capture.Sent();
  // Seven bytes: four for the clear and three for the cursor's move home.
  EXPECT_EQ(sent.substr(0, 7), "\x1B[2J\x1B[H");
  const std::string tail = "\x1B[5;5HBob \x1B[37mwrote\x1B[36m: \x1B[37m\r\n\x1B[6;5HHello\r\n";
  // Has to be fatal: with a shorter stream the unsigned subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(sent.size(), tail.size());
  EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail);
}

TEST(Logo, TheLocalScreenShowsWhatTheCallerSees) {
  const std::string file = "Ada Quill\r\nWelcome aboard!\r\n";
  DoorRun run(&file);
  door::ShowLogo(run.m.kit);
  VtermScreen caller;
  run.ShowCaller(caller);
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(run.m.ScreenRow(row), caller.RowText(row)) << "row " << row;
  }
  // Same colours: the ANSI colour of PC colour n is n with bits 0 and 2 exchanged.
  const auto pcColour = [](int ansi) { return (ansi & 2) | (ansi & 1) << 2 | (ansi & 4) >> 2; };
  for (int row = 1; row <= 7; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // A blank shows no foreground, so its colour may differ between the two screens.
      if (caller.CharAt(row, column) == U' ') continue;
      // Brown, for example, is ANSI 3: bit 1 stays as 2 and bit 0 moves up to 4, giving PC 6. The
      // result is at most 7, so the comparison also fails on a local attribute with a background
      // or high intensity.
      EXPECT_EQ(run.m.AttrAt(row, column), pcColour(caller.ForegroundAt(row, column)))
          << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(run.m.ScreenRow(5).substr(0, 21), " |  Ada Quill wrote: ");
  EXPECT_EQ(run.m.ScreenRow(6).substr(0, 20), " |  Welcome aboard! ");
  EXPECT_EQ(run.m.kit.kitRow, 7);
  EXPECT_EQ(run.m.kit.kitColumn, 1);
}

// The window leaves out the top two rows of the local screen, while the caller's terminal has no
// such offset: the caller's row n is local row n + 2, and the frame's bottom moves from 7 to 9.
TEST(Logo, BelowTheStatusBarTheLogoStartsOnRow3) {
  const std::string file = "Bob\r\nHello\r\n";
  DoorRun run(&file);
  run.m.kit.drop.setStatusBarOn(true);
  run.m.pc().console.SetWindow(1, 3, 80, 25);
  door::ShowLogo(run.m.kit);
  VtermScreen caller;
  run.ShowCaller(caller);
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(run.m.ScreenRow(row + 2), caller.RowText(row)) << "row " << row;
  }
  EXPECT_EQ(run.m.ScreenRow(9), caller.RowText(7));
}

using testing_support::PrintTo;

struct MessageCase {
  const char* name;
  std::string file;
  std::string row5;  // from column 5
  std::string row6;
};

class MessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, TheTwoLinesOfTheFileAreWrittenInsideTheFrame) {
  const MessageCase& c = GetParam();
  DoorRun run(&c.file);
  door::ShowLogo(run.m.kit);
  VtermScreen caller;
  run.ShowCaller(caller);
  // Compares just as many characters as the case gives, starting at column 5 (position 4), so a
  // case checks what follows its text only by including it, as the trailing blank in "Bye " does.
  EXPECT_EQ(caller.RowText(5).substr(4, c.row5.size()), c.row5);
  EXPECT_EQ(caller.RowText(6).substr(4, c.row6.size()), c.row6);
}

// The 74 blanks cover columns 5 to 78, so the bar after them is the frame's right side in column
// 79. The 300 letters fill columns 5 to 80, running over that side and leaving no room for
// "wrote", yet the second line still lands on row 6. Text after the 1Ah byte does not appear, and
// colour codes take up no columns.
INSTANTIATE_TEST_SUITE_P(
    Files, MessageTest,
    testing::Values(MessageCase{"Empty", "", " wrote: ", std::string(74, ' ') + "|"},
                    MessageCase{"OneLine", "Solo\r\n", "Solo wrote: ", std::string(74, ' ') + "|"},
                    MessageCase{"NoLineEndAtTheEnd", "Ann\r\nBye", "Ann wrote: ", "Bye "},
                    MessageCase{"EndOfFileMark", "Ann\r\nBye\x1Ahidden\r\n", "Ann wrote: ", "Bye "},
                    MessageCase{"ColourCodesAreActedOn", "@X0EAnn\r\n@X0Bhi", "Ann wrote: ", "hi "},
                    MessageCase{"ALongFirstLineIsCut", std::string(300, 'n') + "\r\nStill here\r\n",
                                std::string(76, 'n'), "Still here"}),
    [](const testing::TestParamInfo<MessageCase>& param) { return std::string(param.param.name); });

// The frame is drawn before the message file is needed, so both screens hold its bottom line while
// the message area is still blank when the program ends.
TEST(Message, AMissingFileIsTheIoErrorStopAfterTheLogo) {
  DoorRun run(nullptr);
  EXPECT_EQ(ExitCodeOf([&] { door::ShowLogo(run.m.kit); }), platform::kFileNotFound);
  VtermScreen caller;
  run.ShowCaller(caller);
  EXPECT_EQ(caller.CharAt(7, 2), U'`');
  EXPECT_EQ(caller.CharAt(5, 5), U' ');
  EXPECT_EQ(run.m.ScreenRow(7).substr(0, 5), " `--[");
}

}  // namespace
