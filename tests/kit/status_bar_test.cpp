// The status bar: every field in its place and colour, the parts each caller asks for, the free
// memory of the emulated heap, and the text page of the adapter in use.
#include "kit/status_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "kit/helpers.h"
#include "kit/time.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"

namespace {

using kit::StatusPart;
using testing_support::KitOnMachine;

// Background 1 times 16 plus foreground 15 gives 31, or 0x1F. It must agree with the two colours
// that SetUpCaller puts in the config.
constexpr std::uint8_t kStatusAttribute = 0x1F;  // white on blue

// The heap size decides the free memory field, so tests that check that field choose it
// themselves.
pc::MachineConfig WithHeap(std::size_t bytes, pc::VideoAdapter adapter = pc::VideoAdapter::kVga) {
  pc::MachineConfig config;
  config.heapSize = bytes;
  config.adapter = adapter;
  return config;
}

// A caller and a node as a BBS would hand them over, and a kit started a moment ago.
void SetUpCaller(KitOnMachine& m) {
  // The values are picked to show each field's rule: the conference text is lower case and longer
  // than its three places, the volumes end in a half, and the time is one second short of an hour.
  // ANS, flagS and capture give the capitals A, S and Q among the flags.
  kit::DropRecord& drop = m.kit.drop;
  m.kit.config.setStatusForeground(15);
  m.kit.config.setStatusBackground(1);
  m.kit.config.setPageForeground(14);
  drop.setUserName("Ada Quill");
  drop.setUserSecondLine("Harbour Town");
  drop.setConferenceAccess("abcdef");
  drop.setSecurityLevel(5);
  drop.setUploadVolume(1536.5);
  drop.setUploadCount(12);
  drop.setDownloadVolume(-2.5);
  drop.setDownloadCount(34);
  drop.setTimeLeft(3599);
  drop.setFlagS(true);
  drop.setCaptureOn(true);
  m.kit.emulation = "ANS";
  // These tests do not run KitInitialise, so the start stamp is set here. Taken now, it means that
  // no time has been used and timeLeft is shown as set.
  m.kit.startTicks = kit::TakeStamp(m.kit);
}

// Reads the cells straight from the screen, with row and column counted from 1, so blanks at the
// end of a field are part of the result.
std::string Cells(KitOnMachine& m, int row, int column, int width) {
  std::string text;
  for (int i = 0; i < width; ++i) text += static_cast<char>(m.CharAt(row, column + i));
  return text;
}

// Fills with blanks up to the width, but would also cut a longer text, because resize works both
// ways.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

class StatusBarTest : public testing::Test {
 protected:
  StatusBarTest() { SetUpCaller(m); }
  // Members are built before the constructor body, so the kit exists when SetUpCaller fills it.
  // The heap is 614400 bytes, which the bar shows as 614kb.
  KitOnMachine m{WithHeap(600 * 1024)};
};

TEST_F(StatusBarTest, TheWholeBarPutsEveryFieldInItsPlace) {
  // The background comes first so that the gaps between the fields have the bar's colours too; the
  // loop below checks all 160 cells.
  kit::DrawStatusBar(m.kit, StatusPart::kBackground);
  kit::DrawStatusBar(m.kit, StatusPart::kWhole);
  // The widths 28, 12, 17, 14 and 5 with four single gaps make 80. The level therefore starts at
  // column 30, the time at 43, the flags at 61 and the memory at 76, the columns that the other
  // tests use.
  const std::string row1 = Pad("Ada Quill", 28) + " " + "SecLvl:[5  ]" + " " + Pad("Left: 59", 17) +
                           " " + "Flags:[AScQf-]" + " " + "614kb";
  const std::string row2 = Pad("Harbour Town", 28) + " " + "CnfAxs:[ABC]" + " " +
                           Pad("UL:1537(12)", 19) + Pad("DL:-3(34)", 19);
  // Checks the expected text itself first, so that a wrong width here is not taken for a fault in
  // the bar.
  ASSERT_EQ(row1.size(), 80u);
  ASSERT_EQ(row2.size(), 80u);
  EXPECT_EQ(Cells(m, 1, 1, 80), row1);
  EXPECT_EQ(Cells(m, 2, 1, 80), row2);
  for (int row = 1; row <= 2; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(m.AttrAt(row, column), kStatusAttribute) << row << "," << column;
    }
  }
  EXPECT_EQ(m.pc().console.Column(), 1) << "drawing never moves the cursor";
  EXPECT_EQ(m.pc().console.Row(), 1);
}

using testing_support::PrintTo;

struct FieldCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*change)(kit::Kit&);
  int row, column, width;
  std::string text;
};

class StatusFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(StatusFieldTest, ShowsTheFieldAsTheBarWritesIt) {
  const FieldCase& c = GetParam();
  KitOnMachine m;
  SetUpCaller(m);
  // The change goes on top of the standard caller, so it must come after SetUpCaller and before
  // the drawing. Each case then needs to state only what differs.
  c.change(m.kit);
  kit::DrawStatusBar(m.kit, StatusPart::kWhole);
  EXPECT_EQ(Cells(m, c.row, c.column, c.width), c.text);
}

// Minutes are cut towards zero: 3599 seconds show 59, -59 show 0 and -60 show -1. Names are cut or
// filled to 28 columns, and the conference text is filled to three. A volume of 2.5 shows as 3.
INSTANTIATE_TEST_SUITE_P(
    Fields, StatusFieldTest,
    testing::Values(
        FieldCase{"LongNameCutTo28", [](kit::Kit& k) { k.drop.setUserName(std::string(30, 'n')); },
                  1, 1, 28, std::string(28, 'n')},
        FieldCase{"ShortNameFilled", [](kit::Kit& k) { k.drop.setUserName("Bo!"); }, 1, 1, 28,
                  Pad("Bo!", 28)},
        FieldCase{"SecondLineCutTo28",
                  [](kit::Kit& k) { k.drop.setUserSecondLine(std::string(40, 's')); }, 2, 1, 28,
                  std::string(28, 's')},
        FieldCase{"An hour less a second shows 59 minutes", [](kit::Kit&) {}, 1, 43, 17,
                  Pad("Left: 59", 17)},
        FieldCase{"SixtySecondsIsAMinute", [](kit::Kit& k) { k.drop.setTimeLeft(60); }, 1, 43, 17,
                  Pad("Left: 1", 17)},
        FieldCase{"MinusFiftyNineSecondsShowsZero", [](kit::Kit& k) { k.drop.setTimeLeft(-59); }, 1,
                  43, 17, Pad("Left: 0", 17)},
        FieldCase{"MinusSixtySecondsShowsMinusOne", [](kit::Kit& k) { k.drop.setTimeLeft(-60); }, 1,
                  43, 17, Pad("Left: -1", 17)},
        FieldCase{"LevelOf255", [](kit::Kit& k) { k.drop.setSecurityLevel(255); }, 1, 30, 12,
                  "SecLvl:[255]"},
        FieldCase{"ConferenceShortText", [](kit::Kit& k) { k.drop.setConferenceAccess("x"); }, 2,
                  30, 12, "CnfAxs:[X  ]"},
        FieldCase{"UploadHalfRoundsAway", [](kit::Kit& k) { k.drop.setUploadVolume(2.5); }, 2, 43,
                  19, Pad("UL:3(12)", 19)},
        FieldCase{"UploadCutTo16",
                  [](kit::Kit& k) {
                    // The label takes 3 of the 19 columns and leaves 16 for the value. Twelve
                    // digits, the bracket and "-21" fill them, so the rest of the count is lost.
                    k.drop.setUploadVolume(123456789012.0);
                    // The lowest 32-bit number is written as a subtraction because 2147483648
                    // alone does not fit an int.
                    k.drop.setUploadCount(-2147483647 - 1);
                  },
                  2, 43, 19, "UL:123456789012(-21"},
        FieldCase{"FlagsAllOff",
                  [](kit::Kit& k) {
                    k.emulation = "ASC";
                    k.drop.setFlagS(false);
                    k.drop.setCaptureOn(false);
                  },
                  1, 61, 14, "Flags:[ascqf-]"},
        FieldCase{"FlagsAllOn",
                  [](kit::Kit& k) {
                    // The standard caller already has A, S and Q on, so these two complete the
                    // set. The dash stays as it is in both the all-on and the all-off case.
                    k.drop.setFlagC(true);
                    k.drop.setFlagF(true);
                  },
                  1, 61, 14, "Flags:[ASCQF-]"}),
    [](const testing::TestParamInfo<FieldCase>& param) {
      std::string name = param.param.name;
      // A test name may not contain blanks, and one of the case names is written as a sentence.
      std::erase(name, ' ');
      return name;
    });

TEST_F(StatusBarTest, APagedCallersNameBlinksInThePageColour) {
  m.kit.drop.setSysopPaged(true);
  kit::DrawStatusBar(m.kit, StatusPart::kName);
  // Blink 128, background 16 and foreground 14 add up to 158, or 0x9E. Column 28 has it too, so
  // the filling after the name blinks with it.
  EXPECT_EQ(m.AttrAt(1, 1), 0x9E) << "blinking yellow on blue";
  EXPECT_EQ(m.AttrAt(1, 28), 0x9E);
  EXPECT_EQ(m.AttrAt(2, 1), kStatusAttribute) << "the second line keeps the status colours";

  // 286 less 256 is 30, or 0x1E, so with a background above 7 the sum runs over and the blink bit
  // is lost.
  m.kit.config.setStatusBackground(9);  // 9 * 16 + 14 + 128 = 286: kept to 8 bits
  kit::DrawStatusBar(m.kit, StatusPart::kName);
  EXPECT_EQ(m.AttrAt(1, 1), (9 * 16 + 14 + 128) & 0xFF);
}

TEST_F(StatusBarTest, EachPartDrawsOnlyItsFields) {
  kit::DrawStatusBar(m.kit, StatusPart::kFlags);
  EXPECT_EQ(Cells(m, 1, 61, 14), "Flags:[AScQf-]");
  // The attribute is tested because an undrawn cell and a drawn blank can hold the same character.
  EXPECT_NE(m.AttrAt(1, 1), kStatusAttribute) << "the name is not drawn";
  EXPECT_NE(m.AttrAt(1, 43), kStatusAttribute) << "nor the time";

  // Nothing is cleared between the parts, so the flags are still there. The time part also brings
  // the free memory up to date.
  kit::DrawStatusBar(m.kit, StatusPart::kTimeLeft);
  EXPECT_EQ(Cells(m, 1, 43, 17), Pad("Left: 59", 17));
  EXPECT_EQ(Cells(m, 1, 76, 5), "614kb");
  EXPECT_NE(m.AttrAt(1, 30), kStatusAttribute) << "the level belongs to the whole bar only";

  // Erasing leaves blanks with attribute 0 and not the bar's colours; kBackground is what paints
  // those.
  kit::DrawStatusBar(m.kit, StatusPart::kErase);
  for (int row = 1; row <= 2; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(m.CharAt(row, column), ' ');
      ASSERT_EQ(m.AttrAt(row, column), 0);
    }
  }
  // Gives the window below the bar a colour of its own, so a background painted one row too far
  // would be seen.
  m.pc().console.SetAttribute(0x4E);
  m.pc().console.SetWindow(1, 3, 80, 25);
  m.pc().console.Clear();
  kit::DrawStatusBar(m.kit, StatusPart::kBackground);
  EXPECT_EQ(m.AttrAt(2, 80), kStatusAttribute);
  EXPECT_EQ(m.AttrAt(3, 1), 0x4E) << "row 3 is the window's";
}

// An empty name suppresses the time in the periodic refresh only. The memory field does not depend
// on the name, and the whole bar ignores the condition.
TEST_F(StatusBarTest, WithoutANameTheRefreshDrawsOnlyTheFreeMemory) {
  m.kit.drop.setUserName("");
  kit::DrawStatusBar(m.kit, StatusPart::kTimeLeft);
  EXPECT_NE(m.AttrAt(1, 43), kStatusAttribute);
  EXPECT_EQ(Cells(m, 1, 76, 5), "614kb");
  kit::DrawStatusBar(m.kit, StatusPart::kWhole);
  EXPECT_EQ(Cells(m, 1, 43, 8), "Left: 59") << "the whole bar still shows the time";
}

struct MemoryCase {
  std::size_t heapBytes;
  std::string text;
};

std::string CaseNameOf(const MemoryCase& row) {
  return std::to_string(row.heapBytes) + "Bytes";
}

class FreeMemoryTest : public testing::TestWithParam<MemoryCase> {};

// Thousands of bytes, not 1024s, of all the free blocks together, truncated.
TEST_P(FreeMemoryTest, ShowsTheHeapsFreeTotalInKb) {
  KitOnMachine m(WithHeap(GetParam().heapBytes));
  SetUpCaller(m);
  kit::DrawStatusBar(m.kit, StatusPart::kTimeLeft);
  EXPECT_EQ(Cells(m, 1, 76, 5), GetParam().text) << m.pc().heap.FreeTotal() << " bytes free";
}

INSTANTIATE_TEST_SUITE_P(Heaps, FreeMemoryTest,
                         testing::Values(MemoryCase{524288, "524kb"}, MemoryCase{5120, "  5kb"},
                                         MemoryCase{1600000, "1599k"}),
                         testing_support::ByCaseName());

TEST(FreeMemory, FreedBlocksCountTogether) {
  KitOnMachine m(WithHeap(200000));
  SetUpCaller(m);
  platform::Heap& heap = m.pc().heap;
  // Block b stays in use between the two that are released, which keeps the holes from joining. A
  // field that showed only the largest free block would come out too small.
  void* a = heap.Allocate(50000);
  void* b = heap.Allocate(50000);
  void* c = heap.Allocate(50000);
  heap.Release(a);
  heap.Release(c);  // two free holes apart, and the rest
  const std::size_t total = heap.FreeTotal();
  kit::DrawStatusBar(m.kit, StatusPart::kTimeLeft);
  // The expected text is worked out from the heap's own total, so the test does not depend on how
  // much the heap needs for its own records.
  EXPECT_EQ(Cells(m, 1, 76, 5), kit::PadLeft(std::to_string(total / 1000) + "kb", 5));
  EXPECT_GT(total, 100000u);
  heap.Release(b);
}

// On a monochrome adapter the local screen lives at B000h; the bar goes there too.
TEST(StatusBarPage, FollowsTheAdaptersTextPage) {
  KitOnMachine m(WithHeap(600 * 1024, pc::VideoAdapter::kMda));
  SetUpCaller(m);
  // The rest means something only if the machine really uses the monochrome page.
  ASSERT_EQ(m.video.videoSegment(), platform::kMonoTextSegment);
  kit::DrawStatusBar(m.kit, StatusPart::kWhole);
  EXPECT_TRUE(m.ScreenRow(1).starts_with("Ada Quill")) << m.ScreenRow(1);
  // Text memory holds a character and then its attribute for each cell. Offset 0 is therefore the
  // first letter of the name, and offset 1, read below from the colour page, is the attribute of
  // the same cell.
  EXPECT_EQ(m.pc().memory.Read8(platform::kMonoTextSegment, 0), 'A');
  EXPECT_NE(m.pc().memory.Read8(platform::kColourTextSegment, 1), kStatusAttribute)
      << "nothing is written to a page the adapter does not show";
}

struct VolumeCase {
  double volume;
  std::string text;
};

std::string CaseNameOf(const VolumeCase& row) {
  char shortest[32];
  std::snprintf(shortest, sizeof shortest, "%g", row.volume);
  return "Volume" + testing_support::CaseName(shortest);
}

class VolumeTextTest : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeTextTest, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(kit::VolumeText(GetParam().volume), GetParam().text) << GetParam().volume;
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeTextTest,
                         testing::Values(VolumeCase{1536.5, "1537"}, VolumeCase{2.5, "3"},
                                         VolumeCase{-2.5, "-3"}, VolumeCase{2.49, "2"},
                                         VolumeCase{0.0, "0"}, VolumeCase{-0.4, "0"},
                                         VolumeCase{20480.0, "20480"},
                                         VolumeCase{1e20, "100000000000000000000"},
                                         VolumeCase{std::numeric_limits<double>::quiet_NaN(), "?"},
                                         VolumeCase{-std::numeric_limits<double>::infinity(), "?"}),
                         testing_support::ByCaseName());

}  // namespace
