// The kit's port steps with a caller on a memory line: the open at start-up and again at the
// node's speed, the refusals, the drain and close at shut-down, and the door's bytes reaching
// the caller.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/output.h"
#include "kit/startup.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/memory_line.h"
#include "tests/support/program_end.h"

namespace {

using testing_support::ExitCodeOf;

// Starts the kit against a UART whose far end is a line held in memory, then looks at both ends:
// the driver's port record and registers on one side, the caller's bytes and modem lines on the
// other. A test first adjusts the drop file and node settings, then calls Start, which writes them
// out, builds the machine and runs the kit's start-up. Output queued by the kit moves on when the
// machine delivers its interrupts, so tests deliver them before reading what the caller got.
constexpr std::uint16_t kCom1 = 0x3F8;

class PortStepsTest : public testing::Test {
 protected:
  // The defaults describe a remote caller at 19200 bps on COM1 with an hour left. A test overrides
  // them before Start, because later changes would not reach the files already written.
  PortStepsTest() {
    bbs.drop.setLocalMode(false);
    bbs.drop.setStatusBarOn(false);
    bbs.drop.setTimeLeft(3600);
    bbs.drop.setBaudRate(19200);
    bbs.config.setComPort(1);
  }
  // Starts the kit with a UART on a memory line at the COM ports given (1-based).
  std::optional<int> Start(std::initializer_list<int> uarts = {1}, std::uint16_t base = 0) {
    // The settings go to disk first, since the kit reads them during start-up. Each call replaces
    // the previous machine, so a test may start several times. A base of 0 keeps the configured
    // port address, and an empty result means that start-up returned without ending the program.
    bbs.Write();
    pc::MachineConfig config = bbs.Machine();
    for (const int com : uarts) {
      config.comPorts[com - 1].kind = pc::LineKind::kSupplied;
      if (base != 0) config.comPorts[com - 1].base = base;
    }
    m = std::make_unique<testing_support::KitOnMachine>(config);
    return ExitCodeOf([&] { kit::KitInitialise(m->kit); });
  }
  // Valid only after Start, and only for COM1, which has index 0.
  pc::MemoryLine& Line() { return pc::MemoryLineOf(m->machine, 0); }
  std::string Screen() { return m->machine.ScreenText(); }
  // The modem control register is at offset 4 from the base, 0x3FC for COM1.
  std::uint8_t Mcr(std::uint16_t base = kCom1) { return m->pc().ports.In(base + 4); }

  testing_support::BbsFolder bbs;
  std::unique_ptr<testing_support::KitOnMachine> m;
};

TEST_F(PortStepsTest, StartUpLeavesThePortOpenAtTheNodesSpeedWithTheLinesUp) {
  ASSERT_EQ(Start(), std::nullopt);
  serial::PortRecord* port = m->kit.portHandle;
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->inSize, 1000) << "opened again by KitOpenPort";
  EXPECT_EQ(port->outSize, 1000);
  EXPECT_EQ(port->options, 0x0047) << "the close keeps the line";
  EXPECT_EQ(m->kit.portIndex, 0);
  EXPECT_EQ(m->kit.openStatus, 0);
  EXPECT_EQ(Line().BitsPerSecond(), 19200u);
  EXPECT_EQ(Line().LineControl(), 0x03) << "8 data bits, no parity, 1 stop bit";
  EXPECT_TRUE(Line().Dtr());
  EXPECT_TRUE(Line().Rts());
  // 0x0B is DTR (1), RTS (2) and OUT2 (8); OUT2 lets the UART's interrupt through on a PC.
  EXPECT_EQ(Mcr(), 0x0B);
  int open = 0;
  // Start-up opens the port twice, so a second used slot would mean that the first record was left
  // behind.
  for (serial::PortRecord* slot : m->serial.portTable) open += slot != nullptr;
  EXPECT_EQ(open, 1) << "the first open was closed";
}

TEST_F(PortStepsTest, TheNodesAddressReachesTheDriver) {
  bbs.config.setPortBaseText("$2F8");
  ASSERT_EQ(Start({1}, 0x2F8), std::nullopt);
  EXPECT_EQ(m->kit.portHandle->base, 0x2F8);
  // Only the address moves: the port keeps IRQ 4 even at 0x2F8.
  EXPECT_EQ(m->kit.portHandle->irq, 4);
}

TEST_F(PortStepsTest, ARefusedSpeedLeavesTheUartsAsItWas) {
  // The refusal does not end start-up; the port stays open and its record reports 9600 instead of
  // 50.
  bbs.drop.setBaudRate(50);
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_EQ(m->kit.portHandle->baud, 9600) << "as the BBS left it";
}

using testing_support::PrintTo;

struct RefusalCase {
  std::uint8_t comPort;
  std::uint8_t irq;
  std::string line;
};

std::string CaseNameOf(const RefusalCase& row) {
  // Port and IRQ together keep the names distinct, for example Com2Irq200.
  return "Com" + std::to_string(row.comPort) + "Irq" + std::to_string(row.irq);
}
class Refusals : public PortStepsTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, EndWithOneLineAndExitCode0LeavingTheDropFile) {
  bbs.config.setComPort(GetParam().comPort);
  bbs.config.setPortIrq(GetParam().irq);
  // Only COM1 has a UART, so COM2 with IRQ 0 gets as far as the open and fails there. COM2 with
  // IRQ 200 is refused for its IRQ instead, which shows that this check comes before the open.
  EXPECT_EQ(Start({1}), 0);
  EXPECT_NE(Screen().find(GetParam().line), std::string::npos) << Screen();
  EXPECT_EQ(Screen().find("Vantor/Q"), std::string::npos) << "no banner";
  EXPECT_EQ(m->kit.portHandle, nullptr);
  EXPECT_EQ(bbs.DropBytes(), testing_support::RecordBytes(bbs.drop)) << "drop file untouched";
}

INSTANTIATE_TEST_SUITE_P(Ports, Refusals,
                         testing::Values(RefusalCase{2, 0, "\u25A0 Failed to open port: 8906"},
                                         RefusalCase{9, 0, "\u25A0 Invalid COM port: 9"},
                                         RefusalCase{0, 0, "\u25A0 Invalid COM port: 0"},
                                         RefusalCase{1, 16, "\u25A0 Invalid IRQ: 16"},
                                         RefusalCase{2, 200, "\u25A0 Invalid IRQ: 200"},
                                         RefusalCase{5, 16, "\u25A0 Invalid IRQ: 16"}),
                         testing_support::ByCaseName());

// COM3 and COM4 take the driver's own address, IRQ and vector at open, so the node's IRQ byte
// means nothing there, and a stray value in it does not stop the node.
TEST_F(PortStepsTest, ComThreeAndFourServeTheirCallerWhateverTheIrqByteSays) {
  struct Case {
    int comPort;
    std::uint16_t base;
    std::uint8_t irq;  // the driver's own
  };
  for (const Case c : {Case{3, 0x3E8, 4}, Case{4, 0x2E8, 3}}) {
    // Both ports are tried with three IRQ bytes, 16 being the value that stops COM1. Every pass
    // starts a fresh machine with a UART on that port alone.
    for (const std::uint8_t irqByte : {std::uint8_t{200}, std::uint8_t{16}, std::uint8_t{255}}) {
      SCOPED_TRACE("COM" + std::to_string(c.comPort) + " IRQ " + std::to_string(irqByte));
      bbs.config.setComPort(static_cast<std::uint8_t>(c.comPort));
      bbs.config.setPortIrq(irqByte);
      ASSERT_EQ(Start({c.comPort}), std::nullopt) << Screen();
      ASSERT_NE(m->kit.portHandle, nullptr);
      EXPECT_EQ(m->kit.portHandle->base, c.base);
      EXPECT_EQ(m->kit.portHandle->irq, c.irq);
      kit::SendRemote(m->kit, "Hello");
      m->machine.DeliverInterrupts();
      EXPECT_EQ(pc::MemoryLineOf(m->machine, c.comPort - 1).TakeSentText(), "Hello");
    }
  }
}

TEST_F(PortStepsTest, LocalModeMakesNoSerialCall) {
  bbs.drop.setLocalMode(true);
  // COM9 would be refused for a remote caller, so a normal start shows that the port number is not
  // looked at in local mode. Sending and shutting down must then work with no port handle.
  bbs.config.setComPort(9);
  ASSERT_EQ(Start({}), std::nullopt);
  EXPECT_EQ(m->kit.portHandle, nullptr);
  kit::SendRemote(m->kit, "x");
  EXPECT_EQ(ExitCodeOf([&] { kit::KitShutdown(m->kit); }), std::nullopt);
}

TEST_F(PortStepsTest, TheCallerGetsTheDoorsBytesWithEachBackspaceAsThree) {
  ASSERT_EQ(Start(), std::nullopt);
  kit::SendRemote(m->kit, "Hi\bo\r\n");
  m->machine.DeliverInterrupts();
  EXPECT_EQ(Line().TakeSentText(), "Hi\b \bo\r\n");
}

TEST_F(PortStepsTest, AFullRingWaitsUpToTheLimitAndDropsWhatFindsNoRoom) {
  ASSERT_EQ(Start(), std::nullopt);
  // CTS falls before any text is queued, so the bytes stay in the ring and can be counted exactly:
  // three times 255 and 235 make 1000, the ring's whole size.
  Line().SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
  m->machine.DeliverInterrupts();
  m->serial.SetHardwareFlow(*m->kit.portHandle, true, 10, 10, 0x08);  // nothing may leave
  kit::SendRemote(m->kit, std::string(255, 'a'));
  kit::SendRemote(m->kit, std::string(255, 'a'));
  kit::SendRemote(m->kit, std::string(255, 'a'));
  kit::SendRemote(m->kit, std::string(235, 'a'));
  ASSERT_EQ(m->serial.OutputFree(*m->kit.portHandle), 0);
  // The wait for room needs time to pass: every look at the clock moves it on a tick.
  m->kit.portHandle->abortFunc = [] { return true; };
  kit::SendRemote(m->kit, "b");
  EXPECT_EQ(m->serial.status, 12921) << "the wait was cut short and the byte found no room";
  EXPECT_EQ(m->kit.portHandle->outCount, 1000);
}

// The caller's terminal, as the kit's wait for room sees it: it lets the held output go.
pc::Machine* releasingMachine = nullptr;
bool ReleaseTheHeldOutput() {
  pc::MemoryLineOf(*releasingMachine, 0)
      .SetInputs({.cts = true, .dsr = true, .ri = false, .dcd = true});
  releasingMachine->DeliverInterrupts();
  // Returning false lets the wait go on, now with CTS up and the ring emptying. The machine comes
  // from the pointer above because the hook takes no arguments, so the pointer must be set before
  // the wait begins.
  return false;
}

TEST_F(PortStepsTest, ABackspaceWaitsForRoomForAllThreeOfItsBytes) {
  ASSERT_EQ(Start(), std::nullopt);
  Line().SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
  m->machine.DeliverInterrupts();
  m->serial.SetHardwareFlow(*m->kit.portHandle, true, 10, 10, 0x08);  // held until CTS rises
  // Three times 255 and 233 make 998 and leave 2 bytes free: enough for a plain character, too few
  // for the three bytes of a backspace. The send has to wait until the hook frees the line, and
  // the sequence then arrives whole.
  for (const std::size_t length : {255, 255, 255, 233}) {
    kit::SendRemote(m->kit, std::string(length, 'a'));
  }
  ASSERT_EQ(m->serial.OutputFree(*m->kit.portHandle), 2);
  releasingMachine = &m->machine;
  m->kit.portHandle->abortFunc = ReleaseTheHeldOutput;
  kit::SendRemote(m->kit, "\b");
  m->machine.DeliverInterrupts();
  EXPECT_EQ(Line().TakeSentText(), std::string(998, 'a') + "\b \b");
}

// A caller who sends more than the ring holds before the door reads (a paste into the chat,
// whose echo is longer than it) is held by RTS before the ring fills, and loses nothing.
TEST_F(PortStepsTest, RtsHoldsTheCallerBeforeTheRingOverflows) {
  ASSERT_EQ(Start(), std::nullopt);
  Line().HonourRts();
  std::string paste;
  // The repeating alphabet makes a lost or swapped byte show in the final comparison. 3000 bytes
  // are three times what the ring holds.
  for (int i = 0; paste.size() < 3000; ++i) paste += static_cast<char>('a' + i % 26);
  Line().Push(paste);
  m->machine.DeliverInterrupts();
  serial::PortRecord& port = *m->kit.portHandle;
  EXPECT_FALSE(Line().Rts()) << "the high mark was reached";
  EXPECT_LT(port.inCount, port.inSize) << "with room left for what was on its way";
  EXPECT_GT(Line().Waiting(), 0u) << "the rest waits on the line";
  std::string taken;
  // Each round empties the ring, then delivers interrupts so that the line can refill it. The
  // limit on rounds ends the test with a failure instead of a hang if bytes stop coming.
  for (int round = 0; taken.size() < paste.size() && round < 100000; ++round) {
    while (m->serial.CharReady(port)) {
      std::uint8_t ch = 0;
      m->serial.GetChar(port, ch);
      taken += static_cast<char>(ch);
    }
    m->machine.DeliverInterrupts();
  }
  EXPECT_EQ(taken, paste);
  EXPECT_EQ(port.overflowCount, 0u);
  EXPECT_TRUE(Line().Rts()) << "up again once the ring was taken down";
}

TEST_F(PortStepsTest, ShutDownDrainsAndClosesKeepingDtrAndRtsUp) {
  ASSERT_EQ(Start(), std::nullopt);
  // IRQ 4 uses vector 0x0C. The handler is noted while the port is open, to show afterwards that
  // it is no longer installed.
  const platform::InterruptVector hooked = m->pc().cpu.GetVector(0x0C);
  kit::SendRemote(m->kit, "bye");
  // No interrupts are delivered by the test here, so "bye" reaches the caller only if shut-down
  // itself waits for the ring to empty before it closes the port.
  EXPECT_EQ(ExitCodeOf([&] { kit::KitShutdown(m->kit); }), std::nullopt);
  EXPECT_EQ(m->kit.portHandle, nullptr);
  EXPECT_EQ(Line().TakeSentText(), "bye");
  EXPECT_TRUE(Line().Dtr());
  EXPECT_TRUE(Line().Rts());
  // Of the 0x0B set while open, only OUT2 (8) is cleared. DTR and RTS stay up, so the caller is
  // not hung up on.
  EXPECT_EQ(Mcr(), 0x03) << "OUT2 off";
  EXPECT_EQ(Line().BitsPerSecond(), 19200u) << "the speed stays for the BBS";
  EXPECT_NE(m->pc().cpu.GetVector(0x0C), hooked);
}

}  // namespace
