// The event timer across midnight and the timed wait for the output ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/serial/driver_fixture.h"
#include "tests/support/case_name.h"

namespace {

using serial::EventTimer;
using serial::PortRecord;
using serial_test::Com;
using serial_test::DriverOnMachine;
using serial_test::Machine;

// Ticks in a day of the BIOS clock, which counts from 0 to 1573039 and then starts again at 0.
constexpr std::int32_t kDay = 1573040;

using testing_support::PrintTo;

struct ExpiryCase {
  std::uint32_t now;
  bool expired;
};

std::string CaseNameOf(const ExpiryCase& row) {
  return "At" + std::to_string(row.now);
}
class AcrossMidnight : public testing::TestWithParam<ExpiryCase> {};

// The expiry is kept unwrapped, at 1573100, although the clock never shows that number. Counts
// below the start belong to the next day: 60 stands for 60 + 1573040 = 1573100, which equals the
// expiry and is not yet past it, while 61 gives 1573101 and has expired.
TEST_P(AcrossMidnight, ATimerFrom1573000For100ExpiresOnceTheCountPasses60) {
  DriverOnMachine m;
  m.machine.Manual()->Set(1573000);
  EventTimer timer;
  m.driver.TimerStart(timer, 100);
  EXPECT_EQ(timer.start, 1573000);
  EXPECT_EQ(timer.expiry, 1573100);
  m.machine.Manual()->Set(GetParam().now);
  EXPECT_EQ(m.driver.TimerExpired(timer), GetParam().expired) << GetParam().now;
}

INSTANTIATE_TEST_SUITE_P(Counts, AcrossMidnight,
                         testing::Values(ExpiryCase{1573000, false}, ExpiryCase{1573039, false},
                                         ExpiryCase{0, false}, ExpiryCase{60, false},
                                         ExpiryCase{61, true}, ExpiryCase{1000, true}),
                         testing_support::ByCaseName());

TEST(EventTimer, ExpiresOnlyPastItsExpiryAndALongLengthIsCutToADay) {
  DriverOnMachine m;
  m.machine.Manual()->Set(5000);
  EventTimer timer;
  m.driver.TimerStart(timer, 10);
  m.machine.Manual()->Set(5010);
  EXPECT_FALSE(m.driver.TimerExpired(timer)) << "equal is not past";
  m.machine.Manual()->Set(5011);
  EXPECT_TRUE(m.driver.TimerExpired(timer));

  // 2000000 ticks is more than a day. The clock's count repeats after 1573040, so a longer wait
  // could not be told from a shorter one, and the length is cut to that.
  m.driver.TimerStart(timer, 2000000);
  EXPECT_EQ(timer.expiry - timer.start, kDay);
  // A length of 0 is kept as it is; since equal is not past, such a timer expires on the next
  // tick.
  m.driver.TimerStart(timer, 0);
  EXPECT_EQ(timer.expiry, timer.start);
}

// The list is shared by the tests of this fixture, whose constructor empties it before installing
// Record.
struct Reports {
  static inline std::vector<std::uint16_t> codes;
  static void Record(void*, std::uint16_t& code) { codes.push_back(code); }
};

bool AlwaysAbort() {
  return true;
}

// The driver on a view of the machine in which every look at the clock lets a tick pass.
class DrainTest : public testing::Test {
 protected:
  // The opening is checked with EXPECT because googletest's ASSERT macros return from the
  // function, which a constructor does not allow.
  explicit DrainTest(pc::MachineConfig config = Machine())
      : machine(std::move(config), pc::SupplyMemoryLines()),
        ticks(machine),
        view{real().ports, real().cpu,     ticks,       real().bios,
             real().files, real().process, real().heap, real().console},
        driver(view) {
    driver.StartGenericLayer();
    driver.StartUartLayer();
    driver.StartTimer();
    driver.OpenPort(port, 0, 100, 100);
    EXPECT_EQ(driver.status, 0);
    Reports::codes.clear();
    port->errorProc = &Reports::Record;
  }
  platform::Platform& real() { return machine.Platform(); }
  // Output held by CTS, so the ring cannot empty.
  void HoldOutput(const std::string& text) {
    // CTS goes low and its interrupt is delivered before flow control is switched on and the first
    // byte is put; otherwise bytes could leave before the gate closes.
    pc::MemoryLineOf(machine, 0).SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
    machine.DeliverInterrupts();
    driver.SetHardwareFlow(*port, true, 10, 10, 0x08);
    for (const char c : text) driver.PutChar(*port, static_cast<std::uint8_t>(c));
  }

  // The order of these members matters, since they are built in it: ticks needs the machine, view
  // refers to both, and driver works through view. They are destroyed in reverse, so the driver
  // goes first.
  pc::Machine machine;
  serial_test::PassingTicks ticks;
  platform::Platform view;
  serial::SerialDriver driver;
  PortRecord* port = nullptr;
};

TEST_F(DrainTest, AnEmptyRingReturnsAtOnceWithStatus0AndNoReport) {
  const std::uint32_t before = machine.Manual()->Ticks();
  driver.DrainOutput(*port, 100);
  EXPECT_EQ(driver.status, 0);
  EXPECT_TRUE(Reports::codes.empty());
  EXPECT_LE(machine.Manual()->Ticks() - before, 1u) << "one look at the clock";
}

// The wait ends when the count is past the limit, not when it equals it, hence more than 100
// ticks. The upper bound leaves room for further looks at the clock, each of which costs a tick
// here. The held bytes stay in the ring.
TEST_F(DrainTest, HeldOutputTimesOutWith12923AfterTheLimit) {
  HoldOutput("abc");
  const std::uint32_t before = machine.Manual()->Ticks();
  driver.DrainOutput(*port, 100);
  EXPECT_EQ(driver.status, 12923);
  EXPECT_EQ(Reports::codes, std::vector<std::uint16_t>{12923});
  const std::uint32_t waited = machine.Manual()->Ticks() - before;
  EXPECT_GT(waited, 100u);
  EXPECT_LT(waited, 110u);
  EXPECT_EQ(port->outCount, 3);
}

// With a limit of 0 the expiry equals the start, so the first tick ends the wait. With stripClass
// set, the status loses its 10000 while the error procedure still gets the full code.
TEST_F(DrainTest, ALimitOf0EndsOnTheFirstTickAndStripClassKeepsTheCode) {
  HoldOutput("abc");
  port->stripClass = true;
  driver.DrainOutput(*port, 0);
  EXPECT_EQ(driver.status, 2923);
  EXPECT_EQ(Reports::codes, std::vector<std::uint16_t>{12923});
}

TEST_F(DrainTest, AnAbortEndsTheWaitAfterOneTestWith12926) {
  HoldOutput("abc");
  port->abortFunc = &AlwaysAbort;
  const std::uint32_t before = machine.Manual()->Ticks();
  driver.DrainOutput(*port, 100);
  EXPECT_EQ(driver.status, 12926);
  EXPECT_EQ(Reports::codes, std::vector<std::uint16_t>{12926});
  // Far below the limit of 100, so it was the abort function that ended the wait and not the
  // timer.
  EXPECT_LE(machine.Manual()->Ticks() - before, 2u);
}

class PacedDrainTest : public DrainTest {
 protected:
  PacedDrainTest() : DrainTest(Machine({Com(1).Paced()})) {}
};

TEST_F(PacedDrainTest, WaitsWhileThePacedLineTakesTheRing) {
  const std::string text(90, 'p');
  for (const char c : text) driver.PutChar(*port, static_cast<std::uint8_t>(c));
  // Guards the test itself: had the ring already emptied, the drain would have nothing to wait
  // for.
  EXPECT_GT(port->outCount, 0);
  driver.DrainOutput(*port, 100);
  EXPECT_EQ(driver.status, 0);
  EXPECT_EQ(port->outCount, 0);
  // An empty ring does not mean an empty transmitter, so the line gets time for the last bytes
  // before the text is compared.
  machine.AdvanceTime(std::chrono::milliseconds(10));
  EXPECT_EQ(pc::MemoryLineOf(machine, 0).TakeSentText(), text);
}

// The drain empties the ring; a full-restore close then waits for the bytes still in the
// transmitter before its restore reprograms the UART, so the caller gets the last one too.
TEST_F(PacedDrainTest, AFullRestoreRightAfterTheDrainCutsNoByte) {
  // At 2400 bit/s a ten-bit character takes about 4.2 ms, long enough for the close to fall while
  // bytes are still going out.
  driver.SetLineParams(*port, 2400, 0, 8, 1);
  for (const char c : std::string("bye!")) driver.PutChar(*port, static_cast<std::uint8_t>(c));
  // The moment a drain ends, the ring empty: the last bytes are still in the transmitter.
  while (port->outCount != 0) machine.AdvanceTime(std::chrono::microseconds(100));
  // When the ring empties, '!' has just entered the holding register and 'e' is in the shift
  // register, so the caller has 'b' and 'y'.
  EXPECT_EQ(pc::MemoryLineOf(machine, 0).TakeSentText(), "by") << "two still to go";
  driver.ClosePort(port);
  // The two remaining characters need about 8.3 ms at this speed, so 50 ms is ample.
  machine.AdvanceTime(std::chrono::milliseconds(50));
  EXPECT_EQ(pc::MemoryLineOf(machine, 0).TakeSentText(), "e!");
}

}  // namespace
