/*
 * Renders the text page at PageBase as UTF-8, skipping attributes and ending each row, the last
 * too, with a newline.
 */
#include "pc/screen_text.h"

#include "pc/cp437.h"

namespace pc {

std::string ScreenText(const VideoMemory& memory, const VideoState& state) {
  constexpr std::uint32_t kCellBytes = 2;  // character, then attribute
  std::string text;
  // Counts one byte per character; longer UTF-8 sequences make the string grow.
  text.reserve(static_cast<std::size_t>(state.rows) * (VideoState::kColumns + 1));
  std::uint32_t cell = state.PageBase();
  for (int row = 0; row < state.rows; ++row) {
    for (int column = 0; column < VideoState::kColumns; ++column, cell += kCellBytes) {
      AppendCp437AsUtf8(memory.Read(cell), text);
    }
    text += '\n';
  }
  return text;
}

}  // namespace pc
