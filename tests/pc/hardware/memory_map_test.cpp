#include "pc/hardware/memory_map.h"

#include <gtest/gtest.h>

#include "pc/hardware/cga_status_port.h"
#include "pc/hardware/cpu_model.h"
#include "pc/hardware/io_bus.h"

namespace pc {
namespace {

TEST(MemoryMapTest, TickCountIsReadLiveFromTheClock) {
  ManualClock clock(0x0001FFFF);
  VideoMemory video;
  MemoryMap memory(clock, video);
  EXPECT_EQ(memory.Read16(0x40, 0x6C), 0xFFFF);
  clock.Advance(1);
  // The high half, read after the carry, belongs to the new count.
  EXPECT_EQ(memory.Read16(0x40, 0x6E), 0x0002);
  EXPECT_EQ(memory.Read16(0x40, 0x6C), 0x0000);
  memory.Write16(0x40, 0x6C, 0x1234);  // the count is the timer's, not the program's
  EXPECT_EQ(memory.Read16(0x40, 0x6C), 0x0000);
}

TEST(ManualClockTest, WrapsAtMidnight) {
  ManualClock clock(kTicksPerDay - 2);
  clock.Advance(5);
  EXPECT_EQ(clock.Ticks(), 3u);
}

TEST(MemoryMapTest, BothTextSegmentsReachVideoMemory) {
  ManualClock clock;
  VideoMemory video;
  MemoryMap memory(clock, video);
  memory.Write16(0xB800, 0x0F9E, 0x1E41);
  EXPECT_EQ(video.Read(0xB8F9E), 0x41);
  EXPECT_EQ(video.Read(0xB8F9F), 0x1E);
  memory.Write8(0xB000, 0, 'M');
  EXPECT_EQ(memory.Read8(0xB000, 0), 'M');
  EXPECT_EQ(memory.Read8(0xB800, 1), 0x07);  // power-on cells are grey blanks
}

TEST(MemoryMapTest, RomIgnoresWrites) {
  ManualClock clock;
  VideoMemory video;
  MemoryMap memory(clock, video);
  memory.Write8(platform::kRomBiosSegment, platform::kModelByteOffset, 0x00);
  EXPECT_EQ(memory.Read8(platform::kRomBiosSegment, platform::kModelByteOffset), 0xFC);
}

TEST(IoBusTest, UnmappedPortsFloatHighAndTheCgaRetraceComesRound) {
  IoBus bus;
  EXPECT_EQ(bus.In(0x3DA), 0xFF);
  CgaStatusPort cga;
  bus.Map(CgaStatusPort::kPort, 1, cga);

  bool sawDrawing = false, sawHorizontal = false, sawVertical = false;
  for (int i = 0; i < CgaStatusPort::kStepsPerLine * CgaStatusPort::kLinesPerFrame; ++i) {
    const std::uint8_t status = bus.In(CgaStatusPort::kPort);
    if ((status & CgaStatusPort::kDisplayInactive) == 0) sawDrawing = true;
    if (status & CgaStatusPort::kVerticalRetrace)
      sawVertical = true;
    else if (status & CgaStatusPort::kDisplayInactive)
      sawHorizontal = true;
  }
  EXPECT_TRUE(sawDrawing);
  EXPECT_TRUE(sawHorizontal);
  EXPECT_TRUE(sawVertical);
}

TEST(CpuModelTest, InterruptFlagNestsAndVectorsKeepTheirContext) {
  CpuModel cpu;
  const bool outer = cpu.DisableInterrupts();
  EXPECT_TRUE(outer);
  const bool inner = cpu.DisableInterrupts();
  EXPECT_FALSE(inner);  // already off
  cpu.RestoreInterrupts(inner);
  EXPECT_TRUE(cpu.InterruptsOff());
  cpu.RestoreInterrupts(outer);
  EXPECT_FALSE(cpu.InterruptsOff());

  int hits = 0;
  platform::InterruptVector vector{[](void* c) { ++*static_cast<int*>(c); }, &hits};
  cpu.SetVector(0x0C, vector);
  EXPECT_EQ(cpu.GetVector(0x0C), vector);
  cpu.GetVector(0x0C).entry(cpu.GetVector(0x0C).context);
  EXPECT_EQ(hits, 1);
}

}  // namespace
}  // namespace pc
