// Shut-down's drain on a paced line at a slow speed, in machine time: every look at the BIOS
// tick count lets one tick of time pass for the whole machine, so the UART sends what that
// time allows and its interrupts come when they would. The whole screen reaches a 1200 bps
// caller; a carrier that goes ends the wait at once; a caller whose line takes nothing ends it
// after a bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/output.h"
#include "kit/startup.h"
#include "tests/kit/passing_time.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/memory_line.h"
#include "tests/support/program_end.h"

namespace {

using testing_support::ExitCodeOf;

// A caller at 1200 bps on a paced COM1, and a kit whose time is the machine's.
class ShutdownDrainTest : public testing::Test {
 protected:
  static constexpr std::uint32_t kBitsPerSecond = 1200;
  // 8 data bits, no parity, 1 stop bit, and the start bit.
  static constexpr std::uint32_t kBitsPerByte = 10;

  ShutdownDrainTest() {
    bbs.drop.setLocalMode(false);
    bbs.drop.setStatusBarOn(false);
    bbs.drop.setTimeLeft(3600);
    bbs.drop.setBaudRate(kBitsPerSecond);
    bbs.Write();
    pc::MachineConfig config = bbs.Machine();
    config.comPorts[0].kind = pc::LineKind::kSupplied;
    config.comPorts[0].pace = true;
    m = std::make_unique<testing_support::KitOnMachine>(config);
    platform::Platform& pc = m->pc();
    time = std::make_unique<testing_support::PassingTime>(pc.memory, m->machine);
    timed = std::make_unique<platform::Platform>(platform::Platform{
        pc.ports, pc.cpu, *time, pc.bios, pc.files, pc.process, pc.heap, pc.console});
    // The driver's timed waits read the same clock as the kit.
    serial = std::make_unique<serial::SerialDriver>(*timed);
    serial->StartGenericLayer();
    serial->StartUartLayer();
    serial->StartTimer();
    kit = std::make_unique<kit::Kit>(*timed, m->video, *serial);
    EXPECT_EQ(ExitCodeOf([&] { kit::KitInitialise(*kit); }), std::nullopt);
  }

  pc::MemoryLine& Line() { return pc::MemoryLineOf(m->machine, 0); }
  // A screen's worth of text, more than 100 ticks take at this speed.
  static std::string Screen() {
    std::string text;
    for (int row = 1; text.size() < 837; ++row) {
      text += "Row " + std::to_string(row) + ": " + std::string(70, '-') + "\r\n";
    }
    return text;
  }
  // Queues the text; the caller has the port's ring and FIFO to work through.
  void Queue(const std::string& text) {
    for (std::size_t at = 0; at < text.size(); at += kit::kStringLimit) {
      kit::SendRemote(*kit, std::string_view(text).substr(at, kit::kStringLimit));
    }
  }
  // Runs the shut-down; the ticks it took.
  std::uint32_t Shutdown() {
    const std::uint32_t before = time->Ticks();
    EXPECT_EQ(ExitCodeOf([&] { kit::KitShutdown(*kit); }), std::nullopt);
    EXPECT_EQ(kit->portHandle, nullptr) << "the port is closed";
    return time->Ticks() - before;
  }
  static std::uint32_t TicksFor(std::size_t bytes) {
    const double seconds = static_cast<double>(bytes * kBitsPerByte) / kBitsPerSecond;
    return static_cast<std::uint32_t>(seconds * 1e9 /
                                      static_cast<double>(testing_support::kTickTime.count()));
  }

  testing_support::BbsFolder bbs;
  std::unique_ptr<testing_support::KitOnMachine> m;
  std::unique_ptr<testing_support::PassingTime> time;
  std::unique_ptr<platform::Platform> timed;
  std::unique_ptr<serial::SerialDriver> serial;
  std::unique_ptr<kit::Kit> kit;
};

TEST_F(ShutdownDrainTest, TheWholeScreenReachesASlowCallerBeforeThePortCloses) {
  ASSERT_EQ(Line().BitsPerSecond(), kBitsPerSecond);
  const std::string screen = Screen();
  ASSERT_GT(TicksFor(screen.size()), 100u) << "more than the drain once allowed";
  Line().TakeSentText();
  Queue(screen);
  const std::uint32_t took = Shutdown();
  EXPECT_EQ(Line().TakeSentText(), screen) << "every byte, the last row's too";
  EXPECT_GE(took, TicksFor(screen.size()));
  EXPECT_TRUE(Line().Dtr()) << "the caller is handed back, not hung up on";
}

TEST_F(ShutdownDrainTest, ACarrierThatGoesEndsTheWaitAtOnce) {
  Line().TakeSentText();
  Queue(Screen());
  time->After(10, [&] { Line().SetInputs({.cts = true, .dsr = true, .ri = false, .dcd = false}); });
  const std::uint32_t took = Shutdown();
  EXPECT_LE(took, 12u) << "the wait ended with the carrier, not at its bound";
  EXPECT_LT(Line().TakeSentText().size(), Screen().size());
}

// A caller whose line takes nothing (here held by flow control) keeps the bytes in the ring:
// the wait ends after the time they would need and a margin, and the port is closed all the
// same.
TEST_F(ShutdownDrainTest, ALineThatTakesNothingEndsTheWaitAfterItsBound) {
  Line().SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
  m->machine.DeliverInterrupts();
  serial->SetHardwareFlow(*kit->portHandle, true, 10, 10, 0x08);  // nothing leaves without CTS
  Line().TakeSentText();
  const std::string screen = Screen();
  Queue(screen);
  // What the ring and the UART hold, the time it needs at 1200 bps, a quarter more and
  // three seconds.
  const std::uint32_t needed = TicksFor(kit->portHandle->outCount + 17) + 1;
  const std::uint32_t bound = needed + needed / 4 + 55;
  const std::uint32_t took = Shutdown();
  EXPECT_GE(took, bound);
  EXPECT_LE(took, bound + 5) << "the timer's and the save's own looks at the clock besides";
  EXPECT_LT(Line().TakeSentText().size(), screen.size());
}

}  // namespace
