#include "pc/hardware/bios_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/case_name.h"

namespace pc {
namespace {

using platform::Registers;
using testing_support::PrintTo;

struct Answers {
  std::uint8_t mode;
  bool vgaStateCall;    // AX=1C00h answers AL=1Ch
  bool addressingCall;  // AX=1200h BL=32h answers AL=12h
  bool egaInformation;  // AH=12h BL=10h changes BH and CX
};

std::string CaseNameOf(const std::pair<VideoAdapter, Answers>& row) {
  switch (row.first) {
    case VideoAdapter::kMda:
      return "Mda";
    case VideoAdapter::kCga:
      return "Cga";
    case VideoAdapter::kEga:
      return "Ega";
    case VideoAdapter::kMcga:
      return "Mcga";
    case VideoAdapter::kVga:
      return "Vga";
  }
  return "Unknown";
}

// Programs tell adapters apart by which calls get an answer, so a call the adapter lacks must
// leave its registers without the telltale value.
class BiosAdapterTest : public ::testing::TestWithParam<std::pair<VideoAdapter, Answers>> {};

TEST_P(BiosAdapterTest, AnswersTheIdentificationCallsAsTheAdapterWould) {
  const auto& [adapter, expected] = GetParam();
  ManualClock clock;
  MemoryMap map(clock);
  VideoState state;
  state.adapter = adapter;
  BiosModel bios(state, map);

  Registers mode{.ax = 0x0F00};
  bios.Video(mode);
  EXPECT_EQ(Registers::Low(mode.ax), expected.mode);
  EXPECT_EQ(Registers::High(mode.ax), 80);

  Registers vga{.ax = 0x1C00, .cx = 0xFFFF};
  bios.Video(vga);
  EXPECT_EQ(Registers::Low(vga.ax) == 0x1C, expected.vgaStateCall);

  Registers mcga{.ax = 0x1200, .bx = 0x0032};
  bios.Video(mcga);
  EXPECT_EQ(Registers::Low(mcga.ax) == 0x12, expected.addressingCall);

  Registers ega{.ax = 0x1200, .bx = 0xFF10, .cx = 0xFFFF};
  bios.Video(ega);
  EXPECT_EQ(ega.cx != 0xFFFF && Registers::High(ega.bx) == 0, expected.egaInformation);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, BiosAdapterTest,
    ::testing::Values(std::pair{VideoAdapter::kVga, Answers{3, true, true, true}},
                      std::pair{VideoAdapter::kMcga, Answers{3, false, true, false}},
                      std::pair{VideoAdapter::kEga, Answers{3, false, false, true}},
                      std::pair{VideoAdapter::kCga, Answers{3, false, false, false}},
                      std::pair{VideoAdapter::kMda, Answers{7, false, false, false}}),
    testing_support::ByCaseName());

TEST(BiosModelTest, CursorServicesMoveAndShapeTheHardwareCursor) {
  ManualClock clock;
  MemoryMap map(clock);
  VideoState state;
  BiosModel bios(state, map);

  Registers hide{.ax = 0x0100, .cx = 0x2000};
  bios.Video(hide);
  EXPECT_FALSE(state.CursorVisible());
  Registers show{.ax = 0x0100, .cx = 0x0607};
  bios.Video(show);
  EXPECT_TRUE(state.CursorVisible());
  EXPECT_EQ(state.cursorStart, 6);
  EXPECT_EQ(state.cursorEnd, 7);

  Registers move{.ax = 0x0200, .bx = 0x0000, .dx = 0x0A27};  // row 10, column 39
  bios.Video(move);
  EXPECT_EQ(state.cursorRow, 10);
  EXPECT_EQ(state.cursorColumn, 39);
  EXPECT_EQ(map.Read8(0x40, 0x50), 39);  // and the BIOS data area says so
  EXPECT_EQ(map.Read8(0x40, 0x51), 10);

  Registers otherPage{.ax = 0x0200, .bx = 0x0100, .dx = 0x0000};
  bios.Video(otherPage);
  EXPECT_EQ(state.cursorRow, 10);  // page 1 is not the one shown
}

TEST(BiosModelTest, SystemConfigurationDescribesAnAt) {
  ManualClock clock;
  MemoryMap map(clock);
  VideoState state;
  BiosModel bios(state, map);

  EXPECT_EQ(map.Read8(platform::kRomBiosSegment, platform::kModelByteOffset), 0xFC);
  Registers config{.ax = 0xC000};
  bios.System(config);
  ASSERT_FALSE(config.carry);
  EXPECT_EQ(map.Read8(config.es, static_cast<std::uint16_t>(config.bx + 2)), 0xFC);  // model
  EXPECT_EQ(map.Read8(config.es, static_cast<std::uint16_t>(config.bx + 3)), 0x01);  // submodel

  Registers unknown{.ax = 0xC100};
  bios.System(unknown);
  EXPECT_TRUE(unknown.carry);
}

}  // namespace
}  // namespace pc
