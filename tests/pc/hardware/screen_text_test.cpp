/*
 * Checks the two renderings of text-mode video memory, plain UTF-8 rows and rows with ANSI colour
 * codes. Each test writes character and attribute pairs straight into the memory, sets the video
 * state where it matters, and compares the resulting string.
 */
#include "pc/hardware/screen_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace pc {
namespace {

using namespace std::literals;

constexpr std::uint32_t kMonochromePage = 0xB0000;
constexpr std::uint32_t kColourPage = 0xB8000;

void Put(VideoMemory& memory, std::uint32_t page, int row, int column, std::string_view text) {
  // A cell takes two bytes, so row 24, column 77 lies at (24 * 80 + 77) * 2 = 3994 from the page
  // start. Text past column 79 runs on into the next row.
  std::uint32_t cell = page + static_cast<std::uint32_t>(row * 80 + column) * 2;
  for (char c : text) {
    memory.Write(cell, static_cast<std::uint8_t>(c));
    memory.Write(cell + 1, 0x1F);
    cell += 2;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ScreenTextTest, ShowsThePageOfTheVideoModeRowByRow) {
  struct Case {
    VideoAdapter adapter;
    int rows;
    std::uint32_t shownPage;
    std::uint32_t otherPage;
  };
  const Case cases[] = {
      {VideoAdapter::kMda, 25, kMonochromePage, kColourPage},
      {VideoAdapter::kVga, 25, kColourPage, kMonochromePage},
      {VideoAdapter::kEga, 43, kColourPage, kMonochromePage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << c.rows << " page " << std::hex << c.shownPage);
    VideoMemory memory;
    VideoState state;
    state.adapter = c.adapter;
    state.rows = c.rows;
    Put(memory, c.shownPage, 0, 0, "top");
    Put(memory, c.shownPage, c.rows - 1, 77, "end");
    // Row 1 is expected blank below, so reading the wrong page would show up there.
    Put(memory, c.otherPage, 1, 0, "hidden");

    const std::string text = ScreenText(memory, state);
    ASSERT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.rows));
    EXPECT_EQ(lines[0], "top" + std::string(77, ' '));  // trailing blanks are kept
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[c.rows - 1], std::string(77, ' ') + "end");
  }
}

TEST(ScreenTextTest, ShowsThePcCharacterSetAsUtf8) {
  VideoMemory memory;
  VideoState state;
  // The sv suffix keeps the length, as a plain C string would end at the 00h. The seven cells,
  // with 00h shown as a blank, leave 73 blanks in the row.
  Put(memory, kColourPage, 0, 0, "\xC9\xCD\xBB \xFE\x00|"sv);
  const std::string text = ScreenText(memory, state);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x96\xA0 |" + std::string(73, ' '));
}

TEST(ScreenAnsiTest, ColoursEachRunOfCellsAndLeavesOutTheBlankEnd) {
  VideoMemory memory;
  VideoState state;
  Put(memory, kColourPage, 0, 0, "Hi");  // attribute 1Fh: white on blue
  memory.Write(kColourPage + 4, 0xFE);   // a third cell, red blinking on black
  // In 84h the top bit is blink and the low 4 is red, which ANSI numbers 31. Each run's codes
  // begin with a reset, so nothing carries over from the run before.
  memory.Write(kColourPage + 5, 0x84);
  const std::string screen = ScreenAnsi(memory, state);
  EXPECT_EQ(screen.substr(0, screen.find("\r\n") + 2),
            "\x1B[0;97;44mHi\x1B[0;31;40;5m\u25A0\x1B[0m\r\n");
  // Blank grey-on-black rows are just their line ends.
  EXPECT_EQ(screen.substr(screen.find("\r\n") + 2, 6), "\x1B[0m\r\n");
}

}  // namespace
}  // namespace pc
