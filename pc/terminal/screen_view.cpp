#include "pc/terminal/screen_view.h"

#include <algorithm>

namespace pc {
namespace {

// Moves `first`, the first of `shown` places out of those from `low` to `high` - 1, as little as
// keeps `wanted` among them; a `wanted` outside the range moves nothing.
int Follow(int first, int shown, int low, int high, int wanted) {
  const int last = std::max(low, high - shown);
  first = std::clamp(first, low, last);
  if (shown <= 0 || wanted < low || wanted >= high) return first;
  if (wanted < first) return wanted;
  if (wanted >= first + shown) return wanted - shown + 1;
  return first;
}

}  // namespace

int ScreenView::ScreenRow(int terminalRow) const {
  if (terminalRow < 0 || terminalRow >= rows) return -1;
  return terminalRow < fixedRows ? terminalRow : firstRow + terminalRow - fixedRows;
}

int ScreenView::TerminalRow(int screenRow) const {
  if (screenRow >= 0 && screenRow < fixedRows) return screenRow;
  const int row = fixedRows + screenRow - firstRow;
  return screenRow >= firstRow && row < rows ? row : -1;
}

int ScreenView::TerminalColumn(int screenColumn) const {
  const int column = screenColumn - firstColumn;
  return column >= 0 && column < columns ? column : -1;
}

ScreenView PlaceView(const ScreenView& previous, int terminalRows, int terminalColumns,
                     int screenRows, int screenColumns, int windowTop, int cursorRow,
                     int cursorColumn) {
  ScreenView view;
  view.terminalRows = std::max(terminalRows, 0);
  view.terminalColumns = std::max(terminalColumns, 0);
  view.note = view.terminalRows < ScreenView::kNoteBelowRows ||
              view.terminalColumns < ScreenView::kNoteBelowColumns;
  view.rows = std::clamp(view.terminalRows - (view.note ? 1 : 0), 0, screenRows);
  view.columns = std::min(view.terminalColumns, screenColumns);
  if (view.rows < screenRows) {
    // At least one row follows the cursor, however few there are.
    view.fixedRows = std::clamp(windowTop, 0, std::max(view.rows - 1, 0));
    view.firstRow = Follow(previous.firstRow, view.rows - view.fixedRows, view.fixedRows,
                           screenRows, cursorRow);
  } else {
    view.fixedRows = std::clamp(windowTop, 0, screenRows);
    view.firstRow = view.fixedRows;
  }
  view.firstColumn = Follow(previous.firstColumn, view.columns, 0, screenColumns, cursorColumn);
  return view;
}

}  // namespace pc
