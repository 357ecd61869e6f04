#include "pc/hardware/memory_map.h"

#include <gtest/gtest.h>

#include "pc/hardware/cga_status_port.h"
#include "pc/hardware/cpu_model.h"
#include "pc/hardware/io_bus.h"

namespace pc {
namespace {

TEST(MemoryMapTest, TickCountIsReadLiveFromTheClock) {
  ManualClock clock(0x0001FFFF);
  MemoryMap memory(clock);
  EXPECT_EQ(memory.Read16(0x40, 0x6C), 0xFFFF);
  clock.Advance(1);
  // The high half, read after the carry, belongs to the new count.
  EXPECT_EQ(memory.Read16(0x40, 0x6E), 0x0002);
  EXPECT_EQ(memory.Read16(0x40, 0x6C), 0x0000);
  memory.Write16(0x40, 0x6C, 0x1234);  // the count is the timer's, not the program's
  EXPECT_EQ(memory.Read16(0x40, 0x6C), 0x0000);
  EXPECT_EQ(memory.Read32(0x40, 0x6C), 0x00020000u) << "both halves in one access";
  clock.Advance(0xFFFF);
  EXPECT_EQ(memory.Read32(0x40, 0x6C), 0x0002FFFFu);
}

TEST(MemoryMapTest, ADoubleWordElsewhereIsFourBytesLowFirst) {
  ManualClock clock;
  MemoryMap memory(clock);
  memory.Write16(0x1000, 0x10, 0x5678);
  memory.Write16(0x1000, 0x12, 0x1234);
  EXPECT_EQ(memory.Read32(0x1000, 0x10), 0x12345678u);
}

TEST(ManualClockTest, WrapsAtMidnight) {
  ManualClock clock(kTicksPerDay - 2);
  // Two ticks reach midnight, where the count is 0 again, and the other three leave it at 3.
  clock.Advance(5);
  EXPECT_EQ(clock.Ticks(), 3u);
}

TEST(MemoryMapTest, BothTextSegmentsReachVideoMemory) {
  ManualClock clock;
  MemoryMap memory(clock);
  VideoMemory& video = memory.Video();
  memory.Write16(0xB800, 0x0F9E, 0x1E41);
  EXPECT_EQ(video.Read(0xB8F9E), 0x41);
  EXPECT_EQ(video.Read(0xB8F9F), 0x1E);
  memory.Write8(0xB000, 0, 'M');
  EXPECT_EQ(memory.Read8(0xB000, 0), 'M');
  EXPECT_EQ(memory.Read8(0xB800, 1), 0x07);  // power-on cells are grey blanks
}

TEST(MemoryMapTest, RomIgnoresWrites) {
  ManualClock clock;
  MemoryMap memory(clock);
  memory.Write8(platform::kRomBiosSegment, platform::kModelByteOffset, 0x00);
  EXPECT_EQ(memory.Read8(platform::kRomBiosSegment, platform::kModelByteOffset), 0xFC);
}

TEST(IoBusTest, UnmappedPortsFloatHighAndTheCgaRetraceComesRound) {
  IoBus bus;
  EXPECT_EQ(bus.In(0x3DA), 0xFF);
  CgaStatusPort cga;
  bus.Map(CgaStatusPort::kPort, 1, cga);

  bool sawDrawing = false, sawHorizontal = false, sawVertical = false;
  // The port is given no clock, so the reads themselves must carry it through its states; a
  // frame's worth of them has to show all three.
  for (int i = 0; i < CgaStatusPort::kStepsPerLine * CgaStatusPort::kLinesPerFrame; ++i) {
    const std::uint8_t status = bus.In(CgaStatusPort::kPort);
    if ((status & CgaStatusPort::kDisplayInactive) == 0) sawDrawing = true;
    // Vertical retrace is tested first, so a step with both bits set doesn't count as horizontal.
    if (status & CgaStatusPort::kVerticalRetrace)
      sawVertical = true;
    else if (status & CgaStatusPort::kDisplayInactive)
      sawHorizontal = true;
  }
  EXPECT_TRUE(sawDrawing);
  EXPECT_TRUE(sawHorizontal);
  EXPECT_TRUE(sawVertical);
}

// A device that answers with its tag and the port, and records what is written to it; one of
// its ports has functions of its own.
class TaggedDevice final : public IoDevice {
 public:
  explicit TaggedDevice(std::uint8_t tag, std::uint16_t ownPort = 0) : tag_(tag), own_(ownPort) {}
  std::uint8_t Read(std::uint16_t port) override {
    return static_cast<std::uint8_t>(tag_ + (port & 0x0F));
  }
  void Write(std::uint16_t port, std::uint8_t value) override { written.push_back({port, value}); }
  PortAccess AccessFor(std::uint16_t port) override {
    if (port != own_ || own_ == 0) return IoDevice::AccessFor(port);
    return {[](void*, std::uint16_t) -> std::uint8_t { return 0x5A; },
            [](void* device, std::uint16_t p, std::uint8_t value) {
              static_cast<TaggedDevice*>(static_cast<IoDevice*>(device))
                  ->written.push_back({p, value ^ 0xFF});
            }};
  }
  std::vector<std::pair<std::uint16_t, std::uint8_t>> written;

 private:
  std::uint8_t tag_;
  std::uint16_t own_;
};

TEST(IoBusTest, EachPortGoesToItsLatestDeviceThroughThatDevicesFunctions) {
  IoBus bus;
  TaggedDevice wide(0x10), narrow(0x40, 0x2F9), high(0x80);
  // The order of the calls decides the overlap: the wide device keeps 2F8h and 2FBh to 2FFh, while
  // 2F9h and 2FAh go to the narrow one mapped after it.
  bus.Map(0x2F8, 8, wide);
  bus.Map(0x2F9, 2, narrow);  // over part of the wide one
  bus.Map(0x3FE, 4, high);    // across the table's end at 400h
  EXPECT_EQ(bus.In(0x2F8), 0x18);
  EXPECT_EQ(bus.In(0x2F9), 0x5A) << "the narrow device's own function for the port";
  EXPECT_EQ(bus.In(0x2FA), 0x4A);
  EXPECT_EQ(bus.In(0x2FB), 0x1B);
  EXPECT_EQ(bus.In(0x3FF), 0x8F);
  EXPECT_EQ(bus.In(0x401), 0x81);
  EXPECT_EQ(bus.In(0x402), 0xFF) << "past the last device";
  bus.Out(0x2F9, 0x0F);
  bus.Out(0x2FA, 0x01);
  bus.Out(0x2FF, 0x02);
  bus.Out(0x400, 0x03);
  bus.Out(0x500, 0x04);  // nobody's
  using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;
  // Whole lists are compared, so a stray or doubled write fails too. 0Fh arrives inverted as F0h,
  // which proves the port's own function ran; 2FAh took the plain Write.
  EXPECT_EQ(narrow.written, (Writes{{0x2F9, 0xF0}, {0x2FA, 0x01}}));
  EXPECT_EQ(wide.written, (Writes{{0x2FF, 0x02}}));
  EXPECT_EQ(high.written, (Writes{{0x400, 0x03}}));
}

TEST(CpuModelTest, InterruptFlagNestsAndVectorsKeepTheirContext) {
  CpuModel cpu;
  // The result tells whether interrupts were on before the call. Handing each result back to
  // RestoreInterrupts lets pairs nest: the inner false leaves them off, and only the outer true
  // turns them on.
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
