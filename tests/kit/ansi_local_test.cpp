// The local ANSI interpreter: bytes in, console cursor, attribute and cells out.
#include "kit/ansi_local.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"

namespace {

using testing_support::KitOnMachine;

// Hands the bytes over one at a time. The interpreter keeps its state in the kit, not here, so a
// second Feed on the same kit continues a sequence that the first one left open.
void Feed(kit::Kit& kit, std::string_view bytes) {
  for (const char c : bytes) kit::AnsiLocalChar(kit, c);
}

// With the status bar shown the window is rows 3 to 25 of the screen.
void ShowStatusBar(KitOnMachine& m) {
  m.kit.drop.setStatusBarOn(true);
  // The window has 23 rows, and its row 1 is screen row 3. GotoXY, Column and Row count from the
  // window's corner, while ScreenRow, CharAt and AttrAt count from the screen's.
  m.pc().console.SetWindow(1, 3, 80, 25);
}

using testing_support::PrintTo;

// One input with the console's state before and after it. The defaults describe a console that
// does not change, so a case sets just the fields it is about and the test still checks that the
// others stay put.
struct Case {
  const char* name;
  std::string input;
  int column = 10, row = 10;        // window-relative, before
  std::uint8_t attribute = 0x07;    // before
  int endColumn = 10, endRow = 10;  // after
  std::uint8_t endAttribute = 0x07;
  bool statusBar = false;
  bool ignoreColour = false;
};

class AnsiTest : public testing::TestWithParam<Case> {};

// The window is set before GotoXY because the start position is relative to it. The last check
// requires each input to leave no sequence open, even one that is malformed or has an unknown
// final character.
TEST_P(AnsiTest, MovesTheCursorAndSetsTheAttribute) {
  const Case& c = GetParam();
  KitOnMachine m;
  if (c.statusBar) ShowStatusBar(m);
  m.kit.config.setLocalIgnoreColour(c.ignoreColour);
  platform::Console& console = m.pc().console;
  console.GotoXY(c.column, c.row);
  console.SetAttribute(c.attribute);
  Feed(m.kit, c.input);
  EXPECT_EQ(console.Column(), c.endColumn);
  EXPECT_EQ(console.Row(), c.endRow);
  EXPECT_EQ(console.Attribute(), c.endAttribute);
  EXPECT_EQ(m.kit.ansiState, kit::AnsiState::kNormal);
}

// Fills in the positions and leaves both attributes at 0x07, so a movement case also fails if the
// sequence changes the colour.
Case Move(const char* name, std::string input, int column, int row, int endColumn, int endRow,
          bool statusBar = false) {
  Case c{name, std::move(input)};
  c.column = column;
  c.row = row;
  c.endColumn = endColumn;
  c.endRow = endRow;
  c.statusBar = statusBar;
  return c;
}

// The counterpart of Move: the cursor starts and must end at 10,10, so a colour sequence may not
// print or move anything.
Case Colour(const char* name, std::string input, std::uint8_t attribute, std::uint8_t endAttribute,
            bool ignoreColour = false) {
  Case c{name, std::move(input)};
  c.attribute = attribute;
  c.endAttribute = endAttribute;
  c.ignoreColour = ignoreColour;
  return c;
}

// Positions are row first, then column, and are taken modulo 256: 259;261 is row 3, column 5.
// Moves stop at the edge of a full screen, but with the status bar a target below the 23 rows
// leaves the cursor where it was. Characters after a broken sequence are printed: "?" ends one and
// "7h" moves from column 33 to 35, and an ESC inside one is dropped, so "[3H" moves from 1 to 4.
INSTANTIATE_TEST_SUITE_P(
    Movement, AnsiTest,
    testing::Values(
        Move("RowOnly", "\x1B[5H", 10, 10, 1, 5), Move("Home", "\x1B[H", 10, 10, 1, 1),
        Move("LowerCaseF", "\x1B[7;12f", 1, 1, 12, 7), Move("ZeroIsOne", "\x1B[0;0H", 10, 10, 1, 1),
        Move("LimitedTo25And80", "\x1B[30;90H", 1, 1, 80, 25),
        Move("ModuloByte", "\x1B[259;261H", 1, 1, 5, 3),
        Move("BelowAShortWindowNothingMoves", "\x1B[25;1H", 4, 4, 4, 4, true),
        Move("TopLeftOfTheWindow", "\x1B[1;1H", 4, 4, 1, 1, true),
        Move("RightStopsAt80", "\x1B[5C", 78, 3, 80, 3),
        Move("LeftStopsAt1", "\x1B[10D", 4, 3, 1, 3), Move("UpByZeroIsOne", "\x1B[0A", 4, 5, 4, 4),
        Move("UpStopsAt1", "\x1B[9A", 4, 5, 4, 1), Move("DownByNothingIsOne", "\x1B[B", 4, 5, 4, 6),
        Move("DownStopsAt25", "\x1B[40B", 4, 5, 4, 25),
        Move("DownPastAShortWindowNothingMoves", "\x1B[30B", 4, 5, 4, 5, true),
        Move("SaveMoveRestore", "\x1B[s\x1B[1;1H\x1B[u", 33, 12, 33, 12),
        Move("RestoreBeforeSaveStays", "\x1B[u", 33, 12, 33, 12),
        Move("UnknownFinalDoesNothing", "\x1B[5X", 33, 12, 33, 12),
        Move("EscapeThenOtherDropsBoth", "\x1BZ", 33, 12, 33, 12),
        Move("QuestionMarkEndsTheSequence", "\x1B[?7h", 33, 12, 35, 12),
        Move("EscapeInsideASequenceIsDropped", "\x1B[5\x1B[3H", 1, 1, 4, 1),
        Move("PlainTextAdvances", "abc\r\n", 33, 12, 1, 13)),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// ANSI numbers its colours differently from the attribute byte: 31 is red, which is 4 there, so
// 0x5F becomes 0x5C. Reverse swaps the three-bit colours: 0x9E has background 1 and foreground 6,
// which gives 0x61, and the blink bit makes it 0xE1. 286 modulo 256 is 30, black. Ten parameter
// characters are kept, so "31;1;1;1;45" ends in 4, which is ignored, and the background stays
// black.
INSTANTIATE_TEST_SUITE_P(
    Rendition, AnsiTest,
    testing::Values(Colour("NoParametersChangeNothing", "\x1B[m", 0x1E, 0x1E),
                    Colour("ResetIsLightGreyOnBlack", "\x1B[0m", 0x9E, 0x07),
                    Colour("BoldYellowOnBlue", "\x1B[1;33;44m", 0x07, 0x1E),
                    Colour("Blink", "\x1B[5m", 0x07, 0x87),
                    Colour("ReverseDropsIntensityKeepsBlink", "\x1B[7m", 0x9E, 0xE1),
                    Colour("ForegroundKeepsIntensityAndBackground", "\x1B[31m", 0x5F, 0x5C),
                    Colour("BackgroundKeepsTheRest", "\x1B[46m", 0x8F, 0xBF),
                    Colour("ValueModulo256", "\x1B[286m", 0x07, 0x00),
                    Colour("OtherValuesIgnored", "\x1B[2;4;38;48;99m", 0x1E, 0x1E),
                    Colour("EleventhParameterCharacterDropped", "\x1B[31;1;1;1;45m", 0x07, 0x0C),
                    Colour("IgnoredByConfiguration", "\x1B[1;33;44m", 0x07, 0x07, true)),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

struct ClearCase {
  const char* name;
  std::string input;
  bool clears;
};

class EraseDisplayTest : public testing::TestWithParam<ClearCase> {};

// The kit cursor is set apart from the console cursor, so that the test can see whether a clear
// moves both.
TEST_P(EraseDisplayTest, OnlyAParameterOf2ClearsTheWindow) {
  const ClearCase& c = GetParam();
  KitOnMachine m;
  platform::Console& console = m.pc().console;
  // The status bar rows lie outside the window and must survive.
  m.pc().memory.Write16(0xB800, 0, 0x0753);
  ShowStatusBar(m);
  // Window row 5 is screen row 7, which is the row read back below.
  console.GotoXY(5, 5);
  console.Write("text");
  m.kit.kitColumn = 40;
  m.kit.kitRow = 20;
  Feed(m.kit, c.input);
  EXPECT_EQ(m.CharAt(1, 1), 'S');
  if (c.clears) {
    EXPECT_EQ(m.ScreenRow(7).substr(0, 12), std::string(12, ' '));
    EXPECT_EQ(console.Column(), 1);
    EXPECT_EQ(console.Row(), 1);
    EXPECT_EQ(m.kit.kitColumn, 1);
    // The kit cursor counts in screen rows, so the window's home is row 3 for it and row 1 for the
    // console.
    EXPECT_EQ(m.kit.kitRow, 3);
  } else {
    EXPECT_EQ(m.ScreenRow(7).substr(4, 4), "text");
    // Nothing was cleared, so the cursor is still behind the four letters written from column 5.
    EXPECT_EQ(console.Column(), 9);
    EXPECT_EQ(m.kit.kitRow, 20);
  }
}

// This parameter is not cut to a byte as the positions are: 258 would then be 2 and clear. It
// wraps at 65536, so 65538 is 2. Any parameter of the list may be the 2, not just the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, EraseDisplayTest,
    testing::Values(ClearCase{"Two", "\x1B[2J", true}, ClearCase{"FormFeed", "\f", true},
                    ClearCase{"NoParameter", "\x1B[J", false}, ClearCase{"Zero", "\x1B[0J", false},
                    ClearCase{"NotModulo256", "\x1B[258J", false},
                    ClearCase{"Modulo65536", "\x1B[65538J", true},
                    ClearCase{"SecondParameter", "\x1B[0;2J", true}),
    [](const testing::TestParamInfo<ClearCase>& param) { return std::string(param.param.name); });

TEST(EraseLine, ClearsFromTheCursorToTheRightEdgeInTheCurrentAttribute) {
  KitOnMachine m;
  platform::Console& console = m.pc().console;
  console.GotoXY(1, 2);
  console.Write("keep erase");
  console.GotoXY(5, 2);
  console.SetAttribute(0x30);
  // The 7 shows that a parameter does not stop the erase. Column 5 is the space after "keep", so
  // the blanks start there, and column 4 keeps its old attribute.
  Feed(m.kit, "\x1B[7K");
  EXPECT_EQ(m.ScreenRow(2).substr(0, 11), "keep       ");
  EXPECT_EQ(m.AttrAt(2, 5), 0x30);
  EXPECT_EQ(m.AttrAt(2, 4), 0x07);
  EXPECT_EQ(console.Column(), 5);
}

// The cuts fall after the ESC and inside both numbers. The star lands at row 12, column 40 only if
// the digits collected by earlier calls are kept and joined.
TEST(Sequences, MaySpanSeveralCalls) {
  KitOnMachine m;
  Feed(m.kit, "\x1B");
  Feed(m.kit, "[1");
  EXPECT_EQ(m.kit.ansiState, kit::AnsiState::kInSequence);
  Feed(m.kit, "2;4");
  Feed(m.kit, "0H*");
  EXPECT_EQ(m.CharAt(12, 40), '*');
}

TEST(Sequences, ThePlainTextGoesThroughTheConsoleWithItsControls) {
  KitOnMachine m;
  m.pc().console.GotoXY(1, 3);
  // The backspace only moves the cursor, so "c" overwrites "b". The bold set by the sequence
  // applies to what follows it, not to the cells already written.
  Feed(m.kit, "ab\bc\x1B[1mD");
  EXPECT_EQ(m.ScreenRow(3).substr(0, 3), "acD");
  EXPECT_EQ(m.AttrAt(3, 2), 0x07);
  EXPECT_EQ(m.AttrAt(3, 3), 0x0F);
}

struct ParamCase {
  const char* params;
  std::vector<int> values;  // taken until the parameters are empty
};

// Each call takes one number and the semicolon behind it. An empty place before a semicolon counts
// as 0, but nothing is left after a final one, so "3;" gives one value and ";;" gives two. Numbers
// wrap at 65536: 70000 becomes 4464.
TEST(ParseAnsiParam, TakesParametersFromTheFront) {
  const ParamCase cases[] = {
      {"", {}},    {"7", {7}},     {"12;34", {12, 34}}, {";5", {0, 5}},
      {"3;", {3}}, {";;", {0, 0}}, {"70000", {4464}},   {"0;2", {0, 2}},
  };
  for (const ParamCase& c : cases) {
    KitOnMachine m;
    m.kit.ansiParams = c.params;
    std::vector<int> values;
    while (!m.kit.ansiParams.empty()) values.push_back(kit::ParseAnsiParam(m.kit));
    EXPECT_EQ(values, c.values) << "parameters \"" << c.params << "\"";
  }
  // With no parameters left the call still gives 0 and leaves the string empty, so a caller may
  // ask for more numbers than were sent.
  KitOnMachine m;
  EXPECT_EQ(kit::ParseAnsiParam(m.kit), 0);
  EXPECT_EQ(m.kit.ansiParams, "");
}

}  // namespace
