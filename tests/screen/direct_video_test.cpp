// The direct video writer on the emulated PC: adapter detection through the video BIOS, cell
// offsets in text memory, and snow avoidance through the CGA status register.
#include "screen/direct_video.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"

namespace {

using testing_support::KitOnMachine;

pc::MachineConfig WithAdapter(pc::VideoAdapter adapter) {
  pc::MachineConfig config;
  config.adapter = adapter;
  return config;
}

using testing_support::PrintTo;

// One row of the detection table: the adapter fitted to the emulated PC, then the kind, text
// segment and snow setting the writer must report for it.
struct Detection {
  const char* name;
  pc::VideoAdapter adapter;
  screen::AdapterKind kind;
  std::uint16_t segment;
  bool snowCheck;
};

class DetectionTest : public testing::TestWithParam<Detection> {};

TEST_P(DetectionTest, AdapterSegmentAndSnowCheckFollowTheBios) {
  const Detection& d = GetParam();
  KitOnMachine m(WithAdapter(d.adapter));
  EXPECT_EQ(m.video.AdapterType(), d.kind);
  EXPECT_EQ(m.video.videoSegment(), d.segment);
  EXPECT_EQ(m.video.snowCheck(), d.snowCheck);
}

// Just the CGA row expects snow checking, and just the MDA row expects segment 0xB000. The name
// becomes part of the test's name, so it must be unique here and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Adapters, DetectionTest,
    testing::Values(Detection{"Vga", pc::VideoAdapter::kVga, screen::kAdapterVga, 0xB800, false},
                    Detection{"Mcga", pc::VideoAdapter::kMcga, screen::kAdapterMcga, 0xB800, false},
                    Detection{"Ega", pc::VideoAdapter::kEga, screen::kAdapterEga, 0xB800, false},
                    Detection{"Cga", pc::VideoAdapter::kCga, screen::kAdapterCga, 0xB800, true},
                    Detection{"Mda", pc::VideoAdapter::kMda, screen::kAdapterMda, 0xB000, false}),
    [](const testing::TestParamInfo<Detection>& param) { return std::string(param.param.name); });

// Reads of the CGA status register and stores into memory, in the order they happen.
class Trace {
 public:
  // A store is recorded with status 0, which would also read as a beam that is drawing, so look at
  // store before trusting status.
  struct Event {
    bool store;
    std::uint8_t status;  // for a read
  };
  // Ports and memory append to this one list, which is what keeps reads and stores in their true
  // relative order.
  std::vector<Event> events;
};

// Reads of any port are recorded, without the port number. Writes and delays pass through
// unrecorded.
class TracingPorts final : public platform::PortIo {
 public:
  TracingPorts(platform::PortIo& ports, Trace& trace) : ports_(ports), trace_(trace) {}
  std::uint8_t In(std::uint16_t port) override {
    const std::uint8_t value = ports_.In(port);
    trace_.events.push_back({false, value});
    return value;
  }
  void Out(std::uint16_t port, std::uint8_t value) override { ports_.Out(port, value); }
  void IoDelay() override { ports_.IoDelay(); }
  // Goes through the base class helper instead of straight to ports_, which would leave the read
  // out of the trace.
  std::uint8_t InThenDelay(std::uint16_t port) override { return InAndDelay(port); }
  void OutThenDelay(std::uint16_t port, std::uint8_t value) override { OutAndDelay(port, value); }

 private:
  platform::PortIo& ports_;
  Trace& trace_;
};

// A word store counts as one event, just like a byte store, so the expected counts below hold for
// a writer that stores character and attribute together. Memory reads are left out and so cannot
// come between a status read and its store.
class TracingMemory final : public platform::Memory {
 public:
  TracingMemory(platform::Memory& memory, Trace& trace) : memory_(memory), trace_(trace) {}
  std::uint8_t Read8(std::uint16_t s, std::uint16_t o) override { return memory_.Read8(s, o); }
  std::uint16_t Read16(std::uint16_t s, std::uint16_t o) override { return memory_.Read16(s, o); }
  std::uint32_t Read32(std::uint16_t s, std::uint16_t o) override { return memory_.Read32(s, o); }
  void Write8(std::uint16_t s, std::uint16_t o, std::uint8_t v) override {
    trace_.events.push_back({true, 0});
    memory_.Write8(s, o, v);
  }
  void Write16(std::uint16_t s, std::uint16_t o, std::uint16_t v) override {
    trace_.events.push_back({true, 0});
    memory_.Write16(s, o, v);
  }

 private:
  platform::Memory& memory_;
  Trace& trace_;
};

constexpr std::uint16_t kCgaStatus = 0x3DA;
constexpr std::uint8_t kDisplayInactive = 0x01;
constexpr std::uint8_t kVerticalRetrace = 0x08;

// A machine whose port reads and memory stores by the writer are traced.
struct TracedWriter {
  explicit TracedWriter(pc::VideoAdapter adapter) : machine(WithAdapter(adapter)) {
    // Detection runs through the traced platform too. Tests that compare the exact number of
    // events rely on it adding none.
    video.DetectVideo();
  }
  // Moves the CGA beam on by reading the status register behind the writer's back.
  void AdvanceBeam(int reads) {
    // Uses the machine's own ports, not the tracing wrapper, so these reads stay out of the trace.
    for (int i = 0; i < reads; ++i) machine.machine.Platform().ports.In(kCgaStatus);
  }

  // Members are built in the order declared, and each later one holds references to earlier ones:
  // machine and trace, then the wrappers, then the platform made from them, then the writer. Keep
  // this order.
  KitOnMachine machine;
  Trace trace;
  platform::Platform& real = machine.pc();
  TracingPorts ports{real.ports, trace};
  TracingMemory memory{real.memory, trace};
  platform::Platform traced{ports,      real.cpu,     memory,    real.bios,
                            real.files, real.process, real.heap, real.console};
  screen::DirectVideo video{traced};
};

// Every store is made during a vertical retrace, or just as a horizontal retrace begins: the
// read before it shows the display inactive and the read before that showed it drawing.
void ExpectStoresOnlyAtRetraceStart(const Trace& trace, int expectedStores) {
  int stores = 0;
  for (std::size_t i = 0; i < trace.events.size(); ++i) {
    if (!trace.events[i].store) continue;
    ++stores;
    ASSERT_GE(i, 1u) << "a store without looking at the status register";
    const Trace::Event& last = trace.events[i - 1];
    ASSERT_FALSE(last.store) << "a store without looking at the status register";
    // Comes before the horizontal checks because one read is enough during a vertical retrace,
    // with no earlier drawing read needed.
    if (last.status & kVerticalRetrace) continue;
    ASSERT_TRUE(last.status & kDisplayInactive) << "store " << stores << " while drawing";
    ASSERT_GE(i, 2u);
    const Trace::Event& before = trace.events[i - 2];
    // Without the store test, a preceding store's status of 0 would pass for a drawing read.
    EXPECT_TRUE(!before.store && (before.status & kDisplayInactive) == 0)
        << "store " << stores << " in a horizontal retrace that was already running";
  }
  // Catches a writer that stored nothing, for which the loop has nothing to check.
  EXPECT_EQ(stores, expectedStores);
}

TEST(SnowAvoidance, CgaStoresWaitForTheStartOfAHorizontalRetrace) {
  TracedWriter w(pc::VideoAdapter::kCga);
  w.video.VideoWrite("Hello, caller", 3, 7, 0x1E);
  ExpectStoresOnlyAtRetraceStart(w.trace, 13);
  // Screen columns count from 1 and the string from 0, so column 7 is index 6. The 13 characters
  // end at column 19, whose attribute is checked next.
  EXPECT_EQ(w.machine.ScreenRow(3).substr(6, 13), "Hello, caller");
  EXPECT_EQ(w.machine.AttrAt(3, 19), 0x1E);
}

TEST(SnowAvoidance, ARetraceAlreadyUnderWayIsPassedOver) {
  TracedWriter w(pc::VideoAdapter::kCga);
  // The beam's twelfth step of a line is the first of its horizontal retrace.
  w.AdvanceBeam(12);
  w.video.VideoWrite("x", 1, 1, 0x07);
  ASSERT_FALSE(w.trace.events.empty());
  // Shows that the beam really was in a retrace at the writer's first look; otherwise the test
  // would not exercise the case.
  EXPECT_TRUE(w.trace.events.front().status & kDisplayInactive);
  ExpectStoresOnlyAtRetraceStart(w.trace, 1);
}

TEST(SnowAvoidance, DuringVerticalRetraceEachCellNeedsOneRead) {
  TracedWriter w(pc::VideoAdapter::kCga);
  w.AdvanceBeam(200 * 16);  // the first line of the vertical retrace
  w.video.VideoWrite("abcd", 1, 1, 0x07);
  // Four cells at one read and one store each make 8 events. The ASSERT also keeps the indexing
  // below in bounds.
  ASSERT_EQ(w.trace.events.size(), 8u);
  for (std::size_t i = 0; i < 8; i += 2) {
    EXPECT_FALSE(w.trace.events[i].store);
    EXPECT_TRUE(w.trace.events[i].status & kVerticalRetrace);
    EXPECT_TRUE(w.trace.events[i + 1].store);
  }
}

TEST(SnowAvoidance, OtherAdaptersNeverTouchThePort) {
  for (pc::VideoAdapter adapter : {pc::VideoAdapter::kVga, pc::VideoAdapter::kMcga,
                                   pc::VideoAdapter::kEga, pc::VideoAdapter::kMda}) {
    TracedWriter w(adapter);
    w.video.VideoWrite("no snow here", 2, 2, 0x07);
    // One store for each of the 12 characters and nothing else, so a single status read would
    // break the count.
    ASSERT_EQ(w.trace.events.size(), 12u);
    for (const Trace::Event& e : w.trace.events) EXPECT_TRUE(e.store);
  }
}

// Row and column count from 1, and firstOffset is in bytes: (row - 1) * 160 + (column - 1) * 2.
// Row 25, column 80 gives 3840 + 158 = 3998.
struct Placement {
  const char* name;
  pc::VideoAdapter adapter;
  int row;
  int column;
  const char* text;
  std::uint16_t segment;
  std::uint16_t firstOffset;
};

class PlacementTest : public testing::TestWithParam<Placement> {};

TEST_P(PlacementTest, CellsGoToConsecutiveOffsetsFromTheFirstCell) {
  const Placement& p = GetParam();
  KitOnMachine m(WithAdapter(p.adapter));
  const std::string text = p.text;
  m.video.VideoWrite(text, p.row, p.column, 0x4F);
  platform::Memory& memory = m.pc().memory;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A cell takes two bytes, the character at the even offset and its attribute at the odd one
    // after it.
    const auto offset = static_cast<std::uint16_t>(p.firstOffset + 2 * i);
    EXPECT_EQ(memory.Read8(p.segment, offset), static_cast<std::uint8_t>(text[i])) << i;
    EXPECT_EQ(memory.Read8(p.segment, static_cast<std::uint16_t>(offset + 1)), 0x4F) << i;
  }
}

// Text starting at row 1, column 79 puts its third character at offset 160, the start of row 2,
// since rows follow each other without a gap. Control characters must land in cells as plain bytes
// instead of moving the position.
INSTANTIATE_TEST_SUITE_P(
    Offsets, PlacementTest,
    testing::Values(
        Placement{"TopLeft", pc::VideoAdapter::kVga, 1, 1, "A", 0xB800, 0},
        Placement{"BottomRight", pc::VideoAdapter::kVga, 25, 80, "Z", 0xB800, 3998},
        Placement{"RunsIntoTheNextRow", pc::VideoAdapter::kVga, 1, 79, "abc", 0xB800, 156},
        Placement{"ControlCharactersAsGlyphs", pc::VideoAdapter::kVga, 2, 1, "\a\t\r\n\x1B", 0xB800,
                  160},
        Placement{"MonochromeSegment", pc::VideoAdapter::kMda, 10, 41, "mono", 0xB000,
                  9 * 160 + 40 * 2},
        Placement{"CgaSegment", pc::VideoAdapter::kCga, 5, 5, "cga", 0xB800, 4 * 160 + 4 * 2}),
    [](const testing::TestParamInfo<Placement>& param) { return std::string(param.param.name); });

TEST(VideoWrite, NeitherTheCursorNorAnythingElseMoves) {
  KitOnMachine m;
  m.pc().console.GotoXY(10, 12);
  m.video.VideoWrite("", 1, 1, 0x70);
  // Must be checked before the next write, which covers this same cell. An empty string leaves
  // even the attribute alone.
  EXPECT_EQ(m.AttrAt(1, 1), 0x07);
  m.video.VideoWrite("text", 1, 1, 0x70);
  EXPECT_EQ(m.pc().console.Column(), 10);
  EXPECT_EQ(m.pc().console.Row(), 12);
  // The four characters fill columns 1 to 4, so column 5 must still be blank.
  EXPECT_EQ(m.CharAt(1, 5), ' ');
}

}  // namespace
