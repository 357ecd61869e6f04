// Which part of the screen a terminal of each size shows, and how it follows the cursor.
#include "pc/terminal/screen_view.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

using testing_support::PrintTo;

struct Placement {
  std::string name;
  int firstRowBefore;  // where the view was
  int terminalRows, terminalColumns;
  int screenRows;
  int windowTop;
  int cursorRow, cursorColumn;
  // What it becomes.
  int rows, columns, fixedRows, firstRow, firstColumn;
  bool note;
};

class PlaceViewTest : public ::testing::TestWithParam<Placement> {};

TEST_P(PlaceViewTest, ShowsWhatFitsAroundTheCursor) {
  const Placement& p = GetParam();
  ScreenView before;
  before.firstRow = p.firstRowBefore;
  const ScreenView view = PlaceView(before, p.terminalRows, p.terminalColumns, p.screenRows, 80,
                                    p.windowTop, p.cursorRow, p.cursorColumn);
  EXPECT_EQ(view.rows, p.rows);
  EXPECT_EQ(view.columns, p.columns);
  EXPECT_EQ(view.fixedRows, p.fixedRows);
  EXPECT_EQ(view.firstRow, p.firstRow);
  EXPECT_EQ(view.firstColumn, p.firstColumn);
  EXPECT_EQ(view.note, p.note);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PlaceViewTest,
    testing::Values(
        // The whole screen fits: it is shown as it is, whatever the cursor does.
        Placement{"ExactFit", 0, 25, 80, 25, 2, 24, 79, 25, 80, 2, 2, 0, false},
        Placement{"Larger", 0, 60, 200, 25, 0, 24, 79, 25, 80, 0, 0, 0, false},
        // 80x24: the top of the screen while the cursor is there, one row down once it is on
        // the last row; the status bar's rows stay on top.
        Placement{"OneRowShortCursorHigh", 0, 24, 80, 25, 0, 5, 0, 24, 80, 0, 0, 0, false},
        Placement{"OneRowShortCursorLow", 0, 24, 80, 25, 0, 24, 0, 24, 80, 0, 1, 0, false},
        Placement{"StatusBarStaysCursorLow", 2, 24, 80, 25, 2, 24, 0, 24, 80, 2, 3, 0, false},
        // The view moves only when the cursor would leave it.
        Placement{"StaysWhileTheCursorIsInView", 3, 24, 80, 25, 2, 10, 0, 24, 80, 2, 3, 0, false},
        Placement{"FollowsTheCursorUp", 3, 24, 80, 25, 2, 2, 0, 24, 80, 2, 2, 0, false},
        Placement{"ACursorInTheBarMovesNothing", 3, 24, 80, 25, 2, 0, 0, 24, 80, 2, 3, 0, false},
        Placement{"FiftyRowsOnTwentyFour", 0, 24, 80, 50, 0, 49, 0, 24, 80, 0, 26, 0, false},
        // Below 12 rows or 40 columns the last row is the note's; columns follow the cursor too.
        Placement{"TenRows", 0, 10, 60, 25, 2, 8, 70, 9, 60, 2, 2, 11, true},
        Placement{"NarrowButTall", 0, 30, 39, 25, 0, 0, 0, 25, 39, 0, 0, 0, true},
        Placement{"EleventhRowFromTheBottom", 2, 11, 80, 25, 2, 20, 0, 10, 80, 2, 13, 0, true},
        // However few rows, one follows the cursor; a single row is the note's alone.
        Placement{"ThreeRows", 0, 3, 80, 25, 2, 20, 0, 2, 80, 1, 20, 0, true},
        Placement{"OneRow", 0, 1, 80, 25, 2, 20, 0, 0, 80, 0, 0, 0, true}),
    [](const testing::TestParamInfo<Placement>& row) { return row.param.name; });

TEST(ScreenViewTest, MapsTerminalRowsToScreenRowsAndBack) {
  ScreenView view;
  view.rows = 10;
  view.columns = 60;
  view.fixedRows = 2;
  view.firstRow = 7;
  view.firstColumn = 11;
  EXPECT_EQ(view.ScreenRow(0), 0);
  EXPECT_EQ(view.ScreenRow(1), 1);
  EXPECT_EQ(view.ScreenRow(2), 7);
  EXPECT_EQ(view.ScreenRow(9), 14);
  EXPECT_EQ(view.ScreenRow(10), -1);
  EXPECT_EQ(view.TerminalRow(1), 1);
  EXPECT_EQ(view.TerminalRow(2), -1);  // scrolled out of view
  EXPECT_EQ(view.TerminalRow(7), 2);
  EXPECT_EQ(view.TerminalRow(14), 9);
  EXPECT_EQ(view.TerminalRow(15), -1);
  EXPECT_EQ(view.TerminalColumn(10), -1);
  EXPECT_EQ(view.TerminalColumn(11), 0);
  EXPECT_EQ(view.TerminalColumn(70), 59);
  EXPECT_EQ(view.TerminalColumn(71), -1);
}

}  // namespace
}  // namespace pc
