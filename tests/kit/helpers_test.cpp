/*
 * Pins down the kit's small helpers for numbers, text, flags and files by calling them with fixed
 * input and comparing the answers. Apart from the file check they take plain values and need no
 * machine, so the tests share no state and can run in any order. The number rules sit in one
 * table, and each row goes through both ParseWholeNumber and NumberOrZero so that the two cannot
 * drift apart. The file check builds a machine whose drive C is a temporary folder.
 */
#include "kit/helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteWholeFile;

// INT32_MIN is the edge to keep: its magnitude does not fit in an int32_t, so negating the number
// first would overflow.
TEST(NumToTextTest, PlainDecimalWithMinusBeforeNegatives) {
  EXPECT_EQ(kit::NumToText(0), "0");
  EXPECT_EQ(kit::NumToText(7), "7");
  EXPECT_EQ(kit::NumToText(-59), "-59");
  EXPECT_EQ(kit::NumToText(INT32_MAX), "2147483647");
  EXPECT_EQ(kit::NumToText(INT32_MIN), "-2147483648");
}

using testing_support::PrintTo;

struct NumberCase {
  std::string text;
  std::optional<std::int32_t> value;  // none: the text breaks the rule
};

std::string CaseNameOf(const NumberCase& row) {
  return "Text" + testing_support::CaseName(row.text);
}

class WholeNumberTest : public testing::TestWithParam<NumberCase> {};

// A text that breaks the rule gives no value from one function and 0 from the other, so
// NumberOrZero alone cannot tell "7x" from a real 0.
TEST_P(WholeNumberTest, FollowsTheWholeNumberRule) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(kit::ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(kit::NumberOrZero(c.text), c.value.value_or(0)) << '"' << c.text << '"';
}

// $ marks hexadecimal, with the sign before it: -$10 is -16. Hexadecimal may fill all 32 bits and
// is read as signed, so $FFFFFFFF is -1, while decimal 2147483648 is already too big. Blanks are
// allowed in front but not behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumberTest,
    testing::Values(NumberCase{"1", 1}, NumberCase{"255", 255}, NumberCase{"+7", 7},
                    NumberCase{"$0A", 10}, NumberCase{"$0a", 10}, NumberCase{"   12", 12},
                    NumberCase{"-1", -1}, NumberCase{"007", 7}, NumberCase{"$2F8", 0x2F8},
                    NumberCase{"1016", 1016}, NumberCase{"-$10", -16},
                    NumberCase{"2147483647", INT32_MAX}, NumberCase{"-2147483648", INT32_MIN},
                    NumberCase{"$FFFFFFFF", -1}, NumberCase{"$7FFFFFFF", INT32_MAX},
                    // Failures: empty, trailing or inner junk, a blank after, no digits, too big.
                    NumberCase{"", std::nullopt}, NumberCase{"   ", std::nullopt},
                    NumberCase{"7x", std::nullopt}, NumberCase{"7 ", std::nullopt},
                    NumberCase{"2F8h", std::nullopt}, NumberCase{"$", std::nullopt},
                    NumberCase{"+", std::nullopt}, NumberCase{"$G", std::nullopt},
                    NumberCase{"+-7", std::nullopt}, NumberCase{"2147483648", std::nullopt},
                    NumberCase{"-2147483649", std::nullopt}, NumberCase{"$100000000", std::nullopt},
                    NumberCase{"99999999999999999999", std::nullopt}),
    testing_support::ByCaseName());

TEST(PaddingTest, PadRightCutsOrFillsOnTheRight) {
  EXPECT_EQ(kit::PadRight("Bob", 28), "Bob" + std::string(25, ' '));
  EXPECT_EQ(kit::PadRight(std::string(30, 'n'), 28), std::string(28, 'n'));
  EXPECT_EQ(kit::PadRight("5", 3), "5  ");
  EXPECT_EQ(kit::PadRight("", 2), "  ");
  EXPECT_EQ(kit::PadRight("abc", 0), "");
  EXPECT_EQ(kit::PadRight("x", 80).size(), 50u) << "n is taken as at most 50";
}

// The width is capped at 50 before filling, so "x" at 60 gets 49 blanks. A text that is too long
// loses its end, not its start: "1500kb" at 5 becomes "1500k".
TEST(PaddingTest, PadLeftFillsOnTheLeftOrCutsToTheFirstCharacters) {
  EXPECT_EQ(kit::PadLeft("5kb", 5), "  5kb");
  EXPECT_EQ(kit::PadLeft("523kb", 5), "523kb");
  EXPECT_EQ(kit::PadLeft("1500kb", 5), "1500k");
  EXPECT_EQ(kit::PadLeft("", 3), "   ");
  EXPECT_EQ(kit::PadLeft("x", 60), std::string(49, ' ') + "x");
  EXPECT_EQ(kit::PadLeft(std::string(60, 'y'), 60), std::string(50, 'y'));
}

TEST(UpperTextTest, OnlyAsciiLettersChange) {
  EXPECT_EQ(kit::UpperText("c:\\bbs\\abcdef"), "C:\\BBS\\ABCDEF");
  // In ASCII @ and [ stand just outside A to Z, and ` and { just outside a to z, so a range check
  // that is off by one shows here.
  EXPECT_EQ(kit::UpperText("Zz@[`{\x84\xFE"), "ZZ@[`{\x84\xFE");
}

TEST(ToggleFlagTest, ZeroBecomesOneAndAnythingElseZero) {
  for (int value : {0, 1, 2, 255}) {
    std::uint8_t flag = static_cast<std::uint8_t>(value);
    kit::ToggleFlag(flag);
    EXPECT_EQ(flag, value == 0 ? 1 : 0) << value;
  }
}

TEST(FileExistsTest, OnlyFilesCountNotFoldersOrMissingNames) {
  TempDir drive;
  WriteWholeFile(drive / "BBS/CONFIG.1", "x");
  std::filesystem::create_directories(drive / "BBS/VQDOOR.1");  // a folder where a file goes
  pc::MachineConfig config;
  config.drives['C'] = drive.Path();
  config.manualClockStart = 0;
  pc::Machine machine(config);
  platform::Files& files = machine.Platform().files;

  EXPECT_TRUE(kit::FileExists(files, "C:\\BBS\\CONFIG.1"));
  EXPECT_TRUE(kit::FileExists(files, "C:\\BBS\\\\CONFIG.1")) << "a doubled separator is one";
  EXPECT_TRUE(kit::FileExists(files, "c:\\bbs\\config.1")) << "DOS names ignore letter case";
  EXPECT_FALSE(kit::FileExists(files, "C:\\BBS\\VQDOOR.1"));
  EXPECT_FALSE(kit::FileExists(files, "C:\\BBS"));
  EXPECT_FALSE(kit::FileExists(files, "C:\\BBS\\CONFIG.2"));
  EXPECT_FALSE(kit::FileExists(files, "C:\\NOWHERE\\CONFIG.1"));
  EXPECT_FALSE(kit::FileExists(files, ""));
}

}  // namespace
