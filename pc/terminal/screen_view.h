// Which part of the emulated screen a terminal of any size shows. A terminal at least as large as
// the screen shows all of it at its top left. A smaller one shows what fits: the rows above the
// console's text window (the status bar) stay at its top, and the rest follows the cursor, moving
// only when the cursor would leave it. A terminal of fewer than 12 rows or 40 columns gives its
// last row to a note that says so.
#pragma once

namespace pc {

struct ScreenView {
  static constexpr int kNoteBelowRows = 12;
  static constexpr int kNoteBelowColumns = 40;

  int terminalRows = 0;
  int terminalColumns = 0;
  int rows = 0;         // terminal rows that show the screen, from the top
  int columns = 0;      // terminal columns that show the screen, from the left
  int fixedRows = 0;    // the screen's top rows, shown where they are
  int firstRow = 0;     // the screen row shown right below the fixed rows
  int firstColumn = 0;  // the screen column shown in the terminal's first column
  bool note = false;    // the terminal's last row holds the note

  // The screen row on a terminal row of the view, and the terminal row of a screen row (-1 when
  // it is not shown).
  int ScreenRow(int terminalRow) const;
  int TerminalRow(int screenRow) const;
  int TerminalColumn(int screenColumn) const;

  bool operator==(const ScreenView&) const = default;
};

// The view for a terminal of `terminalRows` by `terminalColumns` on a screen of `screenRows` by
// `screenColumns` whose text window begins at row `windowTop` (0-based), with the cursor at
// (`cursorRow`, `cursorColumn`). It moves on from `previous` only as far as the cursor needs.
ScreenView PlaceView(const ScreenView& previous, int terminalRows, int terminalColumns,
                     int screenRows, int screenColumns, int windowTop, int cursorRow,
                     int cursorColumn);

}  // namespace pc
