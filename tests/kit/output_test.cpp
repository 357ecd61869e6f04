// The kit's output: direct writes at the kit cursor with its wrap and scroll rules, the capture
// copy of everything sent, WriteBoth's cursor read-back, erasing, and the hardware cursor.
#include "kit/output.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/capture_file.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/program_end.h"

namespace {

using testing_support::CaptureFile;
using testing_support::ExitCodeOf;
using testing_support::KitOnMachine;

using testing_support::PrintTo;

// Runs the kit's output calls against an emulated machine and checks up to three places: the
// screen cells, the kit's own column and row, and the captured bytes. The table-driven part sets a
// kit cursor, writes one string and compares where the cursor ends and what the cells hold. The
// later tests cover calls that draw through the console instead, where the kit cursor is a copy
// taken from the console afterwards. Kit and console positions count from 1, the hardware cursor
// from 0.
struct DirectCase {
  const char* name;
  int column, row;  // the kit cursor before
  std::string text;
  int endColumn, endRow;
  // Cells expected afterwards: (row, column, character).
  std::vector<std::tuple<int, int, char>> cells;
};

class WriteDirectTest : public testing::TestWithParam<DirectCase> {};

TEST_P(WriteDirectTest, DrawsAtTheKitCursorAndMovesIt) {
  const DirectCase& c = GetParam();
  KitOnMachine m;
  m.pc().console.SetAttribute(0x1E);
  m.kit.kitColumn = c.column;
  m.kit.kitRow = c.row;
  kit::WriteDirect(m.kit, c.text);
  EXPECT_EQ(m.kit.kitColumn, c.endColumn);
  EXPECT_EQ(m.kit.kitRow, c.endRow);
  // Only the listed cells are checked. Each must also carry the console's current attribute, 0x1E,
  // which shows that the direct write takes its colour from there.
  for (const auto& [row, column, character] : c.cells) {
    EXPECT_EQ(m.CharAt(row, column), static_cast<std::uint8_t>(character))
        << "at row " << row << ", column " << column;
    EXPECT_EQ(m.AttrAt(row, column), 0x1E) << "at row " << row << ", column " << column;
  }
}

std::string Line80() {
  std::string line;
  // The digit shows the column: column 1 holds '0' and column 80, where i is 79, holds '9'.
  for (int i = 0; i < 80; ++i) line += static_cast<char>('0' + i % 10);
  return line;
}

// The carriage return makes the step down and the line feed does nothing, so "\r\n\n" moves one
// row. The wrap happens as soon as column 80 is filled: 80 characters from row 5 already put the
// cursor on row 6, and the carriage return then takes it to row 7. A backspace in column 1 stays
// there but still blanks the cell.
INSTANTIATE_TEST_SUITE_P(
    Rules, WriteDirectTest,
    testing::Values(
        DirectCase{"TwoLettersAndALineEnd", 1, 5, "AB\r\n", 1, 6, {{5, 1, 'A'}, {5, 2, 'B'}}},
        DirectCase{"LineFeedAloneDoesNotMove", 7, 3, "\n\n", 7, 3, {}},
        DirectCase{"CrLfLfGoesDownOneRow", 4, 3, "\r\n\n", 1, 4, {}},
        DirectCase{"EightyCharactersThenCrLfLeaveAnEmptyRow",
                   1,
                   5,
                   Line80() + "\r\n",
                   1,
                   7,
                   {{5, 1, '0'}, {5, 80, '9'}}},
        DirectCase{
            "WrapAfterColumn80", 79, 2, "xyz", 2, 3, {{2, 79, 'x'}, {2, 80, 'y'}, {3, 1, 'z'}}},
        DirectCase{"BackspaceBlanksTheCellToTheLeft",
                   1,
                   2,
                   "abc\b",
                   3,
                   2,
                   {{2, 1, 'a'}, {2, 2, 'b'}, {2, 3, ' '}}},
        DirectCase{"BackspaceAtColumnOneBlanksColumnOne", 1, 2, "\b", 1, 2, {{2, 1, ' '}}},
        DirectCase{"ControlCharactersAreGlyphs",
                   1,
                   1,
                   "\a\t\x1B[m",
                   6,
                   1,
                   {{1, 1, '\a'}, {1, 2, '\t'}, {1, 3, '\x1B'}, {1, 4, '['}, {1, 5, 'm'}}}),
    [](const testing::TestParamInfo<DirectCase>& param) { return std::string(param.param.name); });

TEST(WriteDirect, ACarriageReturnOnTheBottomRowScrollsTheWindow) {
  KitOnMachine m;
  m.kit.screenRows = 25;
  // The hardware cursor stands on the kit cursor, as the colour-code writer leaves it.
  m.kit.kitColumn = 1;
  m.kit.kitRow = 25;
  kit::SetHardwareCursor(m.kit, 1, 25);
  kit::WriteDirect(m.kit, "last\r\n");
  EXPECT_EQ(m.kit.kitColumn, 1);
  EXPECT_EQ(m.kit.kitRow, 25);
  // The scroll moves the text up to row 24 and leaves row 25 blank, so the kit row stays 25
  // instead of becoming 26.
  EXPECT_EQ(m.ScreenRow(24).substr(0, 5), "last ");
  EXPECT_EQ(m.ScreenRow(25).substr(0, 5), "     ");
}

TEST(SendRemote, LocalModeCapturesEverythingUnchanged) {
  KitOnMachine m;
  m.kit.drop.setLocalMode(true);
  CaptureFile capture(m.kit);
  // The capture keeps a backspace as the single byte given, unlike the serial line, where it
  // becomes three.
  kit::SendRemote(m.kit, "one\b two\r\n");
  kit::SendRemote(m.kit, "");
  EXPECT_EQ(m.ScreenRow(1), std::string(80, ' '));  // SendRemote draws nothing
  kit::WriteDirect(m.kit, "\x1B[0m3");
  EXPECT_EQ(capture.Sent(), "one\b two\r\n\x1B[0m3");
}

TEST(SendRemote, NothingIsCapturedWhileCaptureIsOff) {
  KitOnMachine m;
  CaptureFile capture(m.kit);
  // The flag is cleared after the capture file is set up, so that off is the state the write
  // meets.
  m.kit.drop.setCaptureOn(false);
  kit::WriteDirect(m.kit, "quiet");
  EXPECT_EQ(capture.Sent(), "");
}

TEST(SendRemote, ACaptureWriteErrorIsTheIoErrorStop) {
  KitOnMachine m;
  m.kit.drop.setCaptureOn(true);
  // On Linux this device opens normally and refuses each write for lack of space, so the failure
  // comes from the write and not from the open.
  ASSERT_EQ(m.pc().files.CreateText("/dev/full", m.kit.captureFile), platform::kDosOk);
  // The capture is buffered: the failing write shows when the buffer goes out.
  EXPECT_EQ(ExitCodeOf([&] { kit::SendRemote(m.kit, std::string(5000, 'x')); }),
            platform::kDiskWriteError);
}

TEST(SendRemote, CaptureWithoutAnOpenFileIsTheIoErrorStop) {
  KitOnMachine m;
  m.kit.drop.setCaptureOn(true);
  // Capture is switched on without any file being opened, and the first byte sent is enough to
  // stop the program.
  EXPECT_EQ(ExitCodeOf([&] { kit::SendRemote(m.kit, "x"); }), platform::kFileNotOpen);
}

TEST(WriteBoth, TheKitCursorIsReadBackFromTheConsoleBelowTheStatusBar) {
  KitOnMachine m;
  m.kit.drop.setStatusBarOn(true);
  platform::Console& console = m.pc().console;
  console.SetWindow(1, 3, 80, 25);
  console.GotoXY(1, 5);
  // From column 1, 80 characters fill screen row 7 and the other 5 go to row 8, which leaves the
  // cursor in column 6.
  kit::WriteBoth(m.kit, std::string(85, 'w'));
  EXPECT_EQ(m.kit.kitRow, 8);  // window row 5 is screen row 7; the text wrapped once
  EXPECT_EQ(m.kit.kitColumn, 6);
  EXPECT_EQ(m.CharAt(7, 1), 'w');
  EXPECT_EQ(m.CharAt(8, 5), 'w');
}

TEST(WriteBoth, SendsTheRawTextAndRendersItThroughTheInterpreter) {
  KitOnMachine m;
  CaptureFile capture(m.kit);
  // The sequence places the cursor at row 3, column 7. "hi" takes columns 7 and 8, which start at
  // index 6 of the row string, and the cursor ends in column 9.
  kit::WriteBoth(m.kit, "\x1B[3;7Hhi");
  EXPECT_EQ(capture.Sent(), "\x1B[3;7Hhi");
  EXPECT_EQ(m.ScreenRow(3).substr(6, 2), "hi");
  EXPECT_EQ(m.kit.kitColumn, 9);
  EXPECT_EQ(m.kit.kitRow, 3);
}

TEST(WriteBoth, AnEmptyStringStillReadsBackTheCursor) {
  KitOnMachine m;
  m.pc().console.GotoXY(12, 4);
  kit::WriteBoth(m.kit, "");
  EXPECT_EQ(m.kit.kitColumn, 12);
  EXPECT_EQ(m.kit.kitRow, 4);
}

TEST(WriteBothLine, AppendsCrLfWithinTheStringLimit) {
  KitOnMachine m;
  CaptureFile capture(m.kit);
  kit::WriteBothLine(m.kit, "line");
  // With 254 characters there is room for one more, so the carriage return fits and the line feed
  // is cut off at 255.
  const std::string full(254, 'f');
  kit::WriteBothLine(m.kit, full);
  EXPECT_EQ(capture.Sent(), "line\r\n" + full + "\r");
}

TEST(EraseChars, ErasesLocallyAndSendsOneBackspaceSpaceBackspaceEach) {
  KitOnMachine m;
  CaptureFile capture(m.kit);
  platform::Console& console = m.pc().console;
  console.GotoXY(1, 2);
  console.Write("abcd");
  // A row that differs from the console's row 2 shows whether the call touches it.
  m.kit.kitRow = 9;
  kit::EraseChars(m.kit, 2);
  EXPECT_EQ(m.ScreenRow(2).substr(0, 4), "ab  ");
  EXPECT_EQ(console.Column(), 3);
  EXPECT_EQ(m.kit.kitColumn, 3);
  EXPECT_EQ(m.kit.kitRow, 9);  // the row is not read back
  EXPECT_EQ(capture.Sent(), "\b \b\b \b");
}

TEST(EraseChars, ZeroStillReadsBackTheColumn) {
  KitOnMachine m;
  m.pc().console.GotoXY(17, 1);
  // Nothing is erased, yet the kit column must still be taken from the console.
  kit::EraseChars(m.kit, 0);
  EXPECT_EQ(m.kit.kitColumn, 17);
}

TEST(HardwareCursor, HideShowAndPlace) {
  KitOnMachine m;
  pc::VideoState& hardware = m.machine.VideoHardware();
  kit::CursorHide(m.kit);
  EXPECT_FALSE(hardware.CursorVisible());
  kit::CursorShow(m.kit);
  EXPECT_TRUE(hardware.CursorVisible());
  EXPECT_EQ(hardware.cursorStart, 6);
  EXPECT_EQ(hardware.cursorEnd, 7);
  // The call takes column and row from 1, so 80, 25 reaches the hardware as 79, 24, while the
  // console still reports column 80.
  kit::SetHardwareCursor(m.kit, 80, 25);
  EXPECT_EQ(hardware.cursorColumn, 79);
  EXPECT_EQ(hardware.cursorRow, 24);
  EXPECT_EQ(m.pc().console.Column(), 80);
}

}  // namespace
