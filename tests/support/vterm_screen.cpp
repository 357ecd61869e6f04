/*
 * Runs bytes through libvterm and answers questions about the resulting grid of cells. Feed passes
 * the bytes in and flushes the screen layer, and the queries read what that left. The cell queries
 * go through one helper, which turns 1-based places into libvterm's 0-based ones and throws when a
 * place is off the screen; the row and screen texts are built cell by cell. The destructor frees
 * the emulator and, with it, the screen it lent.
 */
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <stdexcept>

namespace testing_support {
namespace {

VTermScreenCell CellOf(const VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(screen, pos, &cell)) throw std::out_of_range("cell off the screen");
  return cell;
}

int IndexOf(const VTermColor& colour, bool isDefault) {
  // A direct RGB colour has no palette index and also gives kDefaultColour, so -1 alone does not
  // prove that the cell has the default colour.
  if (isDefault || !VTERM_COLOR_IS_INDEXED(&colour)) return VtermScreen::kDefaultColour;
  return colour.indexed.idx;
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns)
    : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

char32_t VtermScreen::CharAt(int row, int column) const {
  const VTermScreenCell cell = CellOf(screen_, row, column);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

int VtermScreen::ForegroundAt(int row, int column) const {
  const VTermScreenCell cell = CellOf(screen_, row, column);
  return IndexOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int VtermScreen::BackgroundAt(int row, int column) const {
  const VTermScreenCell cell = CellOf(screen_, row, column);
  return IndexOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

bool VtermScreen::BoldAt(int row, int column) const {
  return CellOf(screen_, row, column).attrs.bold != 0;
}

std::string VtermScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const char32_t c = CharAt(row, column);
    text += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return text;
}

std::string VtermScreen::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = RowText(row);
    // In a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased and only its newline stays.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

int VtermScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace testing_support
