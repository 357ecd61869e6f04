// A real terminal emulator (libvterm) fed with the caller's byte stream, for checking what the
// caller's screen shows: characters, colours, bold and the cursor. Rows and columns are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace testing_support {

class VtermScreen {
 public:
  static constexpr int kDefaultColour = -1;

  explicit VtermScreen(int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes as the terminal receives them, taken as 8-bit characters (not UTF-8).
  void Feed(std::string_view bytes);

  // The character in the cell, as UTF-32; a blank for an empty cell.
  char32_t CharAt(int row, int column) const;
  // The palette index (0 to 255) of the cell's colours, or kDefaultColour.
  int ForegroundAt(int row, int column) const;
  int BackgroundAt(int row, int column) const;
  bool BoldAt(int row, int column) const;
  // One row as text, characters above 7Fh shown as "?", trailing blanks kept.
  std::string RowText(int row) const;
  // The whole screen, one line per row, trailing blanks removed.
  std::string Text() const;

  int CursorRow() const;
  int CursorColumn() const;

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
};

}  // namespace testing_support
