/*
 * Walks the character cells of video memory row by row from the page base and appends each as
 * UTF-8; the coloured form also reads the attribute bytes and trims row ends.
 */
#include "pc/hardware/screen_text.h"

#include "pc/charset/cp437.h"

namespace pc {
namespace {

constexpr std::uint32_t kCellBytes = 2;  // character, then attribute

// The ANSI colour of a PC colour 0-7: bits 0 and 2 exchanged.
int AnsiColour(int pc) {
  return (pc & 2) | (pc & 1) << 2 | (pc & 4) >> 2;
}

std::string Sgr(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  // The leading 0 clears what the previous sequence set, so blink ends without a code of its own.
  // Attribute 1Eh gives 0;93;44: foreground 14 is 90 + 3, background 1 is 40 + 4.
  std::string sgr = "\x1B[0;";
  sgr += std::to_string(foreground < 8 ? 30 + AnsiColour(foreground)
                                       : 90 + AnsiColour(foreground - 8));
  sgr += ';';
  sgr += std::to_string(40 + AnsiColour(attribute >> 4 & 7));
  if (attribute & 0x80) sgr += ";5";
  return sgr + 'm';
}

// A cell that shows nothing: a blank (or NUL) on black, not blinking.
bool ShowsNothing(std::uint8_t character, std::uint8_t attribute) {
  return (character == ' ' || character == 0) && (attribute & 0xF0) == 0;
}

}  // namespace

std::string ScreenAnsi(const VideoMemory& memory, const VideoState& state) {
  std::string text;
  for (int row = 0; row < state.rows; ++row) {
    const std::uint32_t first =
        state.PageBase() + static_cast<std::uint32_t>(row * VideoState::kColumns) * kCellBytes;
    int end = VideoState::kColumns;
    // Backs up from the right edge; a row that shows nothing leaves end at 0 and yields just the
    // reset and line end.
    while (end > 0) {
      const std::uint32_t cell = first + static_cast<std::uint32_t>(end - 1) * kCellBytes;
      if (!ShowsNothing(memory.Read(cell), memory.Read(cell + 1))) break;
      --end;
    }
    // No attribute byte equals -1, so a row's first cell sends its colours again after the
    // previous row's reset.
    int current = -1;
    for (int column = 0; column < end; ++column) {
      const std::uint32_t cell = first + static_cast<std::uint32_t>(column) * kCellBytes;
      const std::uint8_t attribute = memory.Read(cell + 1);
      if (attribute != current) text += Sgr(attribute);
      current = attribute;
      AppendCp437AsUtf8(memory.Read(cell), text);
    }
    text += "\x1B[0m\r\n";
  }
  return text;
}

std::string ScreenText(const VideoMemory& memory, const VideoState& state) {
  std::string text;
  // A starting size: characters outside ASCII take more than one byte in UTF-8, and the string
  // then grows.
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
