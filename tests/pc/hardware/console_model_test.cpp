/*
 * Drives ConsoleModel as a text-mode program would and checks what reaches video memory, the
 * hardware cursor and the beep hook. Output passes from the console into the shared VideoMemory
 * and VideoState, which the fixture reads back by absolute screen position, while console
 * positions count from the window's corner. Keys go the other way, pushed into the KeyboardBuffer
 * and read through the console.
 */
#include "pc/hardware/console_model.h"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

class ConsoleModelTest : public ::testing::Test {
 protected:
  ConsoleModelTest() : console(memory, video, keyboard, Hooks()) {}

  ConsoleModel::Hooks Hooks() {
    ConsoleModel::Hooks hooks;
    hooks.beep = [this] { ++beeps; };
    return hooks;
  }

  // Screen row as text, absolute, 1-based.
  std::string Row(int row) {
    std::string text;
    for (int x = 0; x < 80; ++x) {
      // A cell is two bytes, the character and then its attribute, hence the factor 2.
      text += static_cast<char>(memory.Read(video.PageBase() + ((row - 1) * 80 + x) * 2));
    }
    // On a blank row the search returns npos, and adding 1 wraps it to 0, which gives an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::uint8_t Attr(int row, int column) {
    // Row 25, column 80 gives (1920 + 79) * 2 + 1 = 3999, the last byte of a 4000-byte page.
    return memory.Read(video.PageBase() + ((row - 1) * 80 + column - 1) * 2 + 1);
  }

  VideoMemory memory;
  VideoState video;
  KeyboardBuffer keyboard;
  int beeps = 0;
  // Declared last, so the memory, state and keyboard it is given are built before it and outlive
  // it.
  ConsoleModel console;
};

TEST_F(ConsoleModelTest, StartsWithTheWholeScreenAndTheAttributeUnderTheCursor) {
  EXPECT_EQ(console.WindowLeft(), 1);
  EXPECT_EQ(console.WindowTop(), 1);
  EXPECT_EQ(console.WindowRight(), 80);
  EXPECT_EQ(console.WindowBottom(), 25);
  EXPECT_EQ(console.Attribute(), 0x07);
}

TEST_F(ConsoleModelTest, SetWindowIgnoresBadRectanglesAndHomesTheCursor) {
  console.GotoXY(10, 10);
  console.SetWindow(5, 3, 4, 25);   // left > right
  console.SetWindow(1, 3, 80, 26);  // off the screen
  console.SetWindow(0, 3, 80, 25);
  EXPECT_EQ(console.WindowTop(), 1);
  // Still 10: a refused rectangle must not home the cursor either.
  EXPECT_EQ(console.Column(), 10);

  console.SetWindow(1, 3, 80, 25);
  EXPECT_EQ(console.WindowTop(), 3);
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(video.cursorRow, 2);  // window row 1 is screen row 3
}

TEST_F(ConsoleModelTest, GotoOutsideTheWindowIsIgnored) {
  console.SetWindow(1, 3, 80, 25);  // 23 rows
  console.GotoXY(7, 5);
  // Row 24 is one below the window. A bad position is dropped whole, not clamped, so neither
  // coordinate changes.
  console.GotoXY(7, 24);
  console.GotoXY(81, 1);
  console.GotoXY(0, 1);
  EXPECT_EQ(console.Column(), 7);
  EXPECT_EQ(console.Row(), 5);
}

TEST_F(ConsoleModelTest, WriteHandlesControlCharactersAndWraps) {
  // CR goes back to column 1, so X overwrites a.
  console.Write("ab\rX\n");
  EXPECT_EQ(Row(1), "Xb");
  EXPECT_EQ(console.Column(), 2);  // LF keeps the column
  EXPECT_EQ(console.Row(), 2);

  console.Write("\r\b\bq\tz\a");
  EXPECT_EQ(Row(2), "q\tz");  // BS stops at column 1; TAB is drawn
  EXPECT_EQ(beeps, 1);

  console.GotoXY(79, 3);
  console.Write("123");
  // Index 78 is column 79. The third digit wraps to column 1 of the next row and leaves the cursor
  // at column 2.
  EXPECT_EQ(Row(3).substr(78), "12");
  EXPECT_EQ(Row(4), "3");
  EXPECT_EQ(console.Column(), 2);
}

TEST_F(ConsoleModelTest, WritingBelowTheWindowScrollsOnlyTheWindow) {
  console.SetWindow(1, 3, 80, 25);
  console.SetAttribute(0x1E);
  console.Write("first\r\n");
  // Window row 23 is screen row 25, so the line feed after "last" has to scroll.
  console.GotoXY(1, 23);
  console.Write("last\r\n");
  // Had the whole screen scrolled, "first" would stand here.
  EXPECT_EQ(Row(2), "");  // rows above the window stay
  EXPECT_EQ(Row(3), "");  // "first" left through the window's top row
  EXPECT_EQ(Row(24), "last");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(Attr(25, 1), 0x1E);  // the new line is blank in the current attribute
  EXPECT_EQ(console.Row(), 23);
}

TEST_F(ConsoleModelTest, ClearAndClearLineWorkInTheWindow) {
  console.Write("status");
  console.SetWindow(1, 3, 80, 25);
  console.Write("hello world");
  console.GotoXY(6, 1);
  console.SetAttribute(0x20);
  // Blanks from the cursor to the end of the row, here the space and "world", without moving the
  // cursor.
  console.ClearLine();
  EXPECT_EQ(Row(3), "hello");
  EXPECT_EQ(Attr(3, 6), 0x20);
  EXPECT_EQ(console.Column(), 6);

  console.Clear();
  EXPECT_EQ(Row(1), "status");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Attr(25, 80), 0x20);
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.Row(), 1);
}

// The low four bits are the foreground, the next three the background and the top bit is blink.
// SetForeground rewrites blink along with the colour: 17 becomes colour 1 plus 80h. SetBackground
// leaves blink alone: 9 AND 7 is 1, so 8Eh turns into 9Eh.
TEST_F(ConsoleModelTest, AttributeOperations) {
  struct Case {
    std::uint8_t start;
    void (*apply)(platform::Console&);
    std::uint8_t expected;
  } cases[] = {
      {0x07, [](platform::Console& c) { c.SetForeground(14); }, 0x0E},
      {0x9F, [](platform::Console& c) { c.SetForeground(2); }, 0x12},   // blink cleared
      {0x07, [](platform::Console& c) { c.SetForeground(17); }, 0x81},  // above 15 blinks
      {0x8E, [](platform::Console& c) { c.SetBackground(9); }, 0x9E},   // background AND 7
      {0x07, [](platform::Console& c) { c.HighIntensity(); }, 0x0F},
      {0x1F, [](platform::Console& c) { c.LowIntensity(); }, 0x17},
      {0x4F, [](platform::Console& c) { c.NormalAttribute(); }, 0x07},
  };
  for (const Case& c : cases) {
    console.SetAttribute(c.start);
    c.apply(console);
    // The braces widen the byte to int, which would otherwise print as a character.
    EXPECT_EQ(console.Attribute(), c.expected) << "from " << int{c.start};
  }
}

TEST_F(ConsoleModelTest, ExtendedKeysReadAsZeroThenTheScanCode) {
  EXPECT_FALSE(console.KeyReady());
  keyboard.Push({'a', 0x1E});
  keyboard.Push({0, 0x3B});  // F1
  EXPECT_TRUE(console.KeyReady());
  EXPECT_EQ(console.ReadKey(), 'a');
  EXPECT_EQ(console.ReadKey(), 0);
  // The buffer is empty by now, so KeyReady must also count the scan code held back by the last
  // read.
  EXPECT_TRUE(console.KeyReady());  // the scan code waits
  EXPECT_EQ(console.ReadKey(), 0x3B);
  EXPECT_FALSE(console.KeyReady());
}

}  // namespace
}  // namespace pc
