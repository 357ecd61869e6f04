// The colour-code writer: colour codes, "@"-words and plain text in; the bytes the caller gets,
// the local cells and attribute, visibleCount and the cursor out.
#include "kit/colour_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/capture_file.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/vterm_screen.h"

namespace {

using testing_support::CaptureFile;
using testing_support::KitOnMachine;

using testing_support::PrintTo;

struct CodeCase {
  const char* name;
  std::string input;
  std::string sent;        // what the caller receives
  std::uint8_t attribute;  // the console attribute afterwards; it starts as 07h
  std::string drawn;       // the local row 1 from column 1
  int visible;             // visibleCount afterwards
  const char* emulation = "ANS";
};

class ColourCodeTest : public testing::TestWithParam<CodeCase> {};

TEST_P(ColourCodeTest, SendsDrawsAndColours) {
  const CodeCase& c = GetParam();
  KitOnMachine m;
  CaptureFile capture(m.kit);
  m.kit.emulation = c.emulation;
  m.kit.kitColumn = 1;
  m.kit.kitRow = 1;
  kit::WriteColour(m.kit, c.input);
  EXPECT_EQ(capture.Sent(), c.sent);
  EXPECT_EQ(m.pc().console.Attribute(), c.attribute);
  // Compares as many cells as drawn has, so trailing blanks in the table count: "ok@X1" expects
  // "ok" and three blanks, which shows that the three characters of the cut code were not drawn.
  // An empty drawn makes no claim about the row.
  EXPECT_EQ(m.ScreenRow(1).substr(0, c.drawn.size()), c.drawn);
  EXPECT_EQ(m.kit.visibleCount, c.visible);
}

const std::string kEsc = "\x1B";

// A code sends its background first and then its foreground: @X1F gives 0;34;44 for the 1 and 0;1
// for the F. A background equal to the last one is left out, so the second @X07 sends 37 alone.
// After a bright foreground such as A it is sent again, but not after 8, dark grey. The halves
// stand apart: @X85 sends no background and still sets 05h, while @X3e sets background 3 and keeps
// foreground 7. Under ASC the code is swallowed and the text after it still goes out.
INSTANTIATE_TEST_SUITE_P(
    Codes, ColourCodeTest,
    testing::Values(
        CodeCase{"BlueBackgroundWhiteForeground", "@X1F", kEsc + "[0;34;44m" + kEsc + "[0;1m", 0x1F,
                 "", 0},
        CodeCase{"ThenLightGreyOnBlack", "@X1F@X07",
                 kEsc + "[0;34;44m" + kEsc + "[0;1m" + kEsc + "[0m" + kEsc + "[37m", 0x07, "", 0},
        CodeCase{"SameBackgroundIsNotSentAgain", "@X07@X07",
                 kEsc + "[0m" + kEsc + "[37m" + kEsc + "[37m", 0x07, "", 0},
        CodeCase{"DarkGreyKeepsTheBackground", "@X07@X08@X07",
                 kEsc + "[0m" + kEsc + "[37m" + kEsc + "[1;30m" + kEsc + "[37m", 0x07, "", 0},
        CodeCase{"BrightLettersForgetTheBackground", "@X0A@X07",
                 kEsc + "[0m" + kEsc + "[1;32m" + kEsc + "[0m" + kEsc + "[37m", 0x07, "", 0},
        CodeCase{"LowerCaseXAccepted", "@x4Eon", kEsc + "[0;34;41m" + kEsc + "[1;33m" + "on", 0x4E,
                 "on", 2},
        CodeCase{"LowerCaseForegroundChangesNothing", "@X3eab", kEsc + "[0;34;46m" + "ab", 0x37,
                 "ab", 2},
        CodeCase{"NoBackgroundAbove7", "@X85", kEsc + "[35m", 0x05, "", 0},
        CodeCase{"OtherCharactersChangeNothing", "@X!!x", "x", 0x07, "x", 1},
        CodeCase{"CodesClearTheBlinkBit", "@X0C", kEsc + "[0m" + kEsc + "[1;31m", 0x0C, "", 0},
        CodeCase{"AsciiEmulationIgnoresCodes", "@X1Fhi", "hi", 0x07, "hi", 2, "ASC"},
        CodeCase{"EmulationMustBeExactlyAns", "@X1Fhi", "hi", 0x07, "hi", 2, "ans"},
        CodeCase{"AnAtSignStartsAWord", "mail me@home.com now", "mail me@HOME.COM now", 0x07,
                 "mail me@HOME.COM now", 20},
        CodeCase{"TheClosingAtCannotOpenACode", "@hi@X07", "@HI@X07", 0x07, "@HI@X07", 7},
        CodeCase{"SuffixIsCutFromTheWord", "@NAME:A@ ok", "@NAME@ ok", 0x07, "@NAME@ ok", 9},
        CodeCase{"OtherSuffixesStay", "@name:c@", "@NAME:C@", 0x07, "@NAME:C@", 8},
        CodeCase{"AWordRunsToTheEnd", "x@abc", "x@ABC", 0x07, "x@ABC", 5},
        CodeCase{"AStringEndingInAtDrawsIt", "end@", "end@", 0x07, "end@", 4},
        CodeCase{"AnAtAloneBeforeABlank", "@ b", "@ b", 0x07, "@ b", 3},
        CodeCase{"ACodeCutShortAppliesNothing", "ok@X1", "ok", 0x07, "ok   ", 2},
        CodeCase{"ACodeCutAfterTheXAppliesNothing", "ok@X", "ok", 0x07, "ok  ", 2},
        CodeCase{"LineEndsCountAsVisible", "ab\r\n", "ab\r\n", 0x07, "ab", 4}),
    [](const testing::TestParamInfo<CodeCase>& param) { return std::string(param.param.name); });

TEST(ColourCodes, TheLocalTextTakesTheCodeColours) {
  KitOnMachine m;
  m.kit.emulation = "ANS";
  kit::WriteColour(m.kit, "@X1Eyo@X07u");
  EXPECT_EQ(m.CharAt(1, 1), 'y');
  EXPECT_EQ(m.AttrAt(1, 1), 0x1E);
  EXPECT_EQ(m.AttrAt(1, 2), 0x1E);
  EXPECT_EQ(m.AttrAt(1, 3), 0x07);
}

// The remembered background outlives the call. @X27 sends background 2, the @X07 under ASC neither
// sends nor replaces it, and so @X23 sends its foreground alone, 36.
TEST(ColourCodes, LastBackgroundLastsAcrossCalls) {
  KitOnMachine m;
  CaptureFile capture(m.kit);
  m.kit.emulation = "ANS";
  kit::WriteColour(m.kit, "@X27");
  m.kit.emulation = "ASC";
  kit::WriteColour(m.kit, "@X07");
  m.kit.emulation = "ANS";
  kit::WriteColour(m.kit, "@X23");
  EXPECT_EQ(capture.Sent(), kEsc + "[0;34;42m" + kEsc + "[37m" + kEsc + "[36m");
}

struct ClearCase {
  const char* name;
  std::string input;
  bool statusBar;
};

class ClearWordTest : public testing::TestWithParam<ClearCase> {};

// home is the window's first screen row: 3 with the bar, 1 without. The old text in window row 5
// therefore lies on screen row 7 or 5, which is home + 4, and must be blank afterwards.
TEST_P(ClearWordTest, ClearsTheWindowAndTheCallersScreenAndHomesTheKitCursor) {
  const ClearCase& c = GetParam();
  KitOnMachine m;
  CaptureFile capture(m.kit);
  m.kit.emulation = "ASC";  // the clear does not depend on the emulation
  platform::Console& console = m.pc().console;
  // Written before the window is narrowed to rows 3 to 25, so with the bar on it lies outside the
  // window and must survive the clear; without the bar the clear takes it.
  console.Write("status bar");
  if (c.statusBar) {
    m.kit.drop.setStatusBarOn(true);
    console.SetWindow(1, 3, 80, 25);
  }
  console.GotoXY(1, 5);
  console.Write("old text");
  m.kit.kitColumn = 30;
  m.kit.kitRow = 12;
  // The closing @ of the word does not open a code, so X07 is plain text: three characters that
  // leave the kit cursor in column 4 and visibleCount at 3.
  kit::WriteColour(m.kit, c.input + "X07");
  const int home = c.statusBar ? 3 : 1;
  EXPECT_EQ(capture.Sent(), kEsc + "[2J" + kEsc + "[HX07");
  EXPECT_EQ(m.ScreenRow(home).substr(0, 4), "X07 ");
  EXPECT_EQ(m.ScreenRow(home + 4).substr(0, 8), std::string(8, ' '));
  EXPECT_EQ(m.ScreenRow(1).substr(0, 10), c.statusBar ? "status bar" : "X07       ");
  EXPECT_EQ(m.kit.kitColumn, 4);
  EXPECT_EQ(m.kit.kitRow, home);
  EXPECT_EQ(m.kit.visibleCount, 3);
}

INSTANTIATE_TEST_SUITE_P(Words, ClearWordTest,
                         testing::Values(ClearCase{"Plain", "@CLS@", false},
                                         ClearCase{"LowerCase", "@cls@", false},
                                         ClearCase{"WithSuffixA", "@CLS:A@", false},
                                         ClearCase{"WithSuffixB", "@cLs:b@", false},
                                         ClearCase{"BelowTheStatusBar", "@CLS@", true}),
                         [](const testing::TestParamInfo<ClearCase>& param) {
                           return std::string(param.param.name);
                         });

// The second @ is a fresh one and opens a code, unlike the closing @ in "@CLS@X07".
TEST(ClearWord, AColourCodeRightAfterItWorks) {
  KitOnMachine m;
  CaptureFile capture(m.kit);
  m.kit.emulation = "ANS";
  kit::WriteColour(m.kit, "@CLS@@X05x");
  EXPECT_EQ(capture.Sent(), kEsc + "[2J" + kEsc + "[H" + kEsc + "[0m" + kEsc + "[35mx");
  EXPECT_EQ(m.AttrAt(1, 1), 0x05);
}

// A caller whose terminal leaves the cursor in place on a clear (xterm, PuTTY) must still see
// the text after the clear start at the top, where the sysop's screen has it.
TEST(ClearWord, HomesTheCallersCursorOnAVt100StyleTerminal) {
  KitOnMachine m;
  CaptureFile capture(m.kit);
  testing_support::VtermScreen caller;
  // Three line ends leave the caller's cursor on row 4. If the clear sent ESC[2J without ESC[H,
  // this terminal would show the text there, while the local screen has it on row 1.
  caller.Feed("a banner from the BBS\r\n\r\n\r\n");
  kit::WriteColour(m.kit, "@CLS@top");
  caller.Feed(capture.Sent());
  EXPECT_EQ(caller.RowText(1).substr(0, 3), "top");
  EXPECT_EQ(m.ScreenRow(1).substr(0, 3), "top");
}

// Sixteen characters from column 70 wrap: eleven fill columns 70 to 80 and five go to row 10, so
// the cursor ends in column 6. The hardware position counts from 0, hence the + 1.
TEST(WriteColour, LeavesTheHardwareCursorVisibleOnTheKitCursor) {
  KitOnMachine m;
  m.kit.kitColumn = 70;
  m.kit.kitRow = 9;
  kit::WriteColour(m.kit, "0123456789abcdef");
  pc::VideoState& hardware = m.machine.VideoHardware();
  EXPECT_EQ(m.kit.kitColumn, 6);
  EXPECT_EQ(m.kit.kitRow, 10);
  EXPECT_EQ(hardware.cursorColumn + 1, 6);
  EXPECT_EQ(hardware.cursorRow + 1, 10);
  EXPECT_TRUE(hardware.CursorVisible());
}

// The limit of 255 covers the line end too: 254 characters and CR fill it and LF is dropped.
// visibleCount is 255 and not 260, so the 5 of the first call are not carried over.
TEST(WriteColourLine, AppendsCrLfCutAt255) {
  KitOnMachine m;
  CaptureFile capture(m.kit);
  kit::WriteColourLine(m.kit, "one");
  const std::string long254(254, 'z');
  kit::WriteColourLine(m.kit, long254);
  EXPECT_EQ(capture.Sent(), "one\r\n" + long254 + "\r");
  EXPECT_EQ(m.kit.visibleCount, 255);
}

}  // namespace
