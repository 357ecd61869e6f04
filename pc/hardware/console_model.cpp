/*
 * Renders program output as character and attribute pairs in video memory, and hands out keys from
 * the BIOS buffer. Write passes each character to Put, which stores a cell or obeys a control
 * character, then moves the cursor and scrolls through NewLine. The window bounds are absolute and
 * 1-based, while the cursor in the shared VideoState is 0-based, hence the conversions by one
 * throughout.
 */
#include "pc/hardware/console_model.h"

#include <cassert>

namespace pc {

ConsoleModel::ConsoleModel(VideoMemory& memory, VideoState& video, KeyboardBuffer& keyboard,
                           Hooks hooks)
    : memory_(memory),
      video_(video),
      keyboard_(keyboard),
      hooks_(std::move(hooks)),
      bottom_(video.rows) {
  // The normal attribute is the one under the cursor when the program starts.
  const std::uint32_t cell =
      video_.PageBase() +
      static_cast<std::uint32_t>(video_.cursorRow * VideoState::kColumns + video_.cursorColumn) * 2;
  attribute_ = normalAttribute_ = memory_.Read(cell + 1);
}

void ConsoleModel::SetWindow(int left, int top, int right, int bottom) {
  // A window that is inverted or leaves the screen is ignored whole, so the old bounds and cursor
  // stay.
  if (left > right || top > bottom || left < 1 || top < 1 || right > VideoState::kColumns ||
      bottom > video_.rows) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  video_.windowTop = top - 1;
  SetCursor(left_, top_);
}

void ConsoleModel::GotoXY(int column, int row) {
  // With left_ at 10, column 3 is screen column 12; a target outside the window leaves the cursor
  // alone.
  const int x = left_ + column - 1;
  const int y = top_ + row - 1;
  if (column < 1 || row < 1 || x > right_ || y > bottom_) return;
  SetCursor(x, y);
}

int ConsoleModel::Column() {
  return video_.cursorColumn + 1 - (left_ - 1);
}
int ConsoleModel::Row() {
  return video_.cursorRow + 1 - (top_ - 1);
}

void ConsoleModel::SetCursor(int column, int row) {
  assert(OnScreen(column, row));
  video_.cursorColumn = column - 1;
  video_.cursorRow = row - 1;
}

std::uint32_t ConsoleModel::CellAddress(int row, int column) const {
  assert(OnScreen(column, row) && "the program keeps the cursor on the screen");
  return video_.PageBase() +
         static_cast<std::uint32_t>((row - 1) * VideoState::kColumns + (column - 1)) * 2;
}

void ConsoleModel::StoreCell(int row, int column, std::uint8_t character) {
  memory_.WriteCell(CellAddress(row, column), character, attribute_);
}

void ConsoleModel::BlankRow(int row, int fromColumn) {
  // Past the right edge the unsigned count below would be zero or wrap to a huge fill.
  if (fromColumn > right_) return;
  memory_.FillCells(CellAddress(row, fromColumn),
                    static_cast<std::uint32_t>(right_ - fromColumn + 1), ' ', attribute_);
}

void ConsoleModel::Clear() {
  for (int y = top_; y <= bottom_; ++y) BlankRow(y, left_);
  SetCursor(left_, top_);
}

void ConsoleModel::ClearLine() {
  BlankRow(video_.cursorRow + 1, video_.cursorColumn + 1);
}

void ConsoleModel::SetForeground(std::uint8_t colour) {
  // A colour above 15 becomes its low four bits plus blink: 20 (14h) turns into 84h, which on
  // attribute 17h gives 94h.
  if (colour > 15) colour = static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | colour);
}

void ConsoleModel::SetBackground(std::uint8_t colour) {
  // Bit 7 is blink and is kept, so the background has three bits: colour 9 gives 1.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 7) << 4));
}

void ConsoleModel::ScrollUp() {
  const std::uint32_t base = video_.PageBase();
  // Rows move from the top down, so each is read before the copy overwrites it; a one-row window
  // is just blanked.
  for (int y = top_; y < bottom_; ++y) {
    for (int x = left_; x <= right_; ++x) {
      const auto to =
          base + static_cast<std::uint32_t>(((y - 1) * VideoState::kColumns + x - 1) * 2);
      const auto from = to + VideoState::kColumns * 2;
      memory_.WriteCell(to, memory_.Read(from), memory_.Read(from + 1));
    }
  }
  BlankRow(bottom_, left_);
}

void ConsoleModel::NewLine() {
  if (video_.cursorRow + 1 >= bottom_) {
    ScrollUp();
  } else {
    video_.cursorRow = video_.cursorRow + 1;
  }
}

void ConsoleModel::Put(char c) {
  const int column = video_.cursorColumn + 1;
  switch (c) {
    case '\r':
      video_.cursorColumn = left_ - 1;
      return;
    case '\n':
      NewLine();
      return;
    case '\b':
      // Backspace moves without erasing and stops at the window's left edge.
      if (column > left_) video_.cursorColumn = column - 2;
      return;
    case '\a':
      if (hooks_.beep) hooks_.beep();
      return;
    default:
      break;
  }
  StoreCell(video_.cursorRow + 1, column, static_cast<std::uint8_t>(c));
  // The wrap comes at once, so writing the bottom right cell already scrolls the window.
  if (column >= right_) {
    video_.cursorColumn = left_ - 1;
    NewLine();
  } else {
    video_.cursorColumn = column;
  }
}

void ConsoleModel::Write(std::string_view text) {
  if (hooks_.checkSignals) hooks_.checkSignals();
  for (char c : text) Put(c);
}

void ConsoleModel::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

bool ConsoleModel::KeyReady() {
  if (hooks_.checkSignals) hooks_.checkSignals();
  return pendingScanCode_ || keyboard_.Ready();
}

char ConsoleModel::ReadKey() {
  if (pendingScanCode_) {
    const auto scan = static_cast<char>(*pendingScanCode_);
    pendingScanCode_.reset();
    return scan;
  }
  for (;;) {
    if (hooks_.checkSignals) hooks_.checkSignals();
    if (auto key = keyboard_.Pop()) {
      // An extended key takes two calls: this one returns 0, and the next returns the scan code
      // without touching the buffer.
      if (key->character == 0) pendingScanCode_ = key->scanCode;
      return static_cast<char>(key->character);
    }
    if (hooks_.halt) hooks_.halt();
  }
}

}  // namespace pc
