// The interrupt handler and the rings: bytes in and out on every variant, with and without a
// FIFO, paced and instant; a full ring, an overrun, a break; the end of interrupt on both 8259s.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/serial/driver_fixture.h"
#include "tests/support/case_name.h"

namespace {

using namespace std::chrono_literals;
using chips::uart::Variant;
using serial::PortRecord;
using serial_test::Com;
using serial_test::DriverOnMachine;
using serial_test::Machine;

// COM1's base address. Offsets are added to it below: 1 is the interrupt enable register, 2 the
// FIFO control register (on write), 3 line control, 4 modem control and 5 line status.
constexpr std::uint16_t kCom1 = 0x3F8;

// Rows of 23 letters, each row starting one letter further on, with three different rows: byte 0
// is 'A', byte 22 'W', byte 23 'B', byte 46 'C', and byte 69 starts again at 'A'. The period of 69
// fits no FIFO or ring size used here, so a lost, doubled or swapped byte shows up in the
// comparison.
std::string Pattern(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 23 + (i / 23) % 3);
  return text;
}

// Collects the codes the driver passes to the port's error procedure, to be compared with the
// status it leaves. The list is static and so outlives a test: Watch clears it, and needs a port
// that is already open. Record leaves the code it gets by reference unchanged.
struct Reports {
  static inline std::vector<std::uint16_t> codes;
  static void Record(void*, std::uint16_t& code) { codes.push_back(code); }
  static void Watch(PortRecord& port) {
    codes.clear();
    port.errorProc = &Record;
  }
};

using testing_support::PrintTo;

struct VariantCase {
  chips::uart::Variant variant;
  bool fifoOn;  // the FIFO as the BBS left it (16550A only)
  bool pace;
};

// The suffixes keep the names apart, as googletest requires: the 16550A occurs four times, once
// for each mix of FIFO and pacing.
std::string CaseNameOf(const VariantCase& c) {
  return serial_test::VariantName(c.variant) + (c.fifoOn ? "FifoOn" : "") + (c.pace ? "Paced" : "");
}

class EveryVariant : public testing::TestWithParam<VariantCase> {
 protected:
  void SetUp() override {
    auto setup = Com(1).Uart(GetParam().variant);
    if (GetParam().pace) setup.Paced();
    m = std::make_unique<DriverOnMachine>(Machine({setup}));
    // Written before the open, so that the driver finds the FIFO already running. 0xC1 enables it
    // with a trigger level of 14 bytes.
    if (GetParam().fifoOn) m->Out(kCom1 + 2, 0xC1);
    port = m->Open(1, 6000, 6000);
  }
  // Lets the paced wire move on, as many character times as asked.
  void Wait(int characters) {
    // Time moves first, so that the interrupts it raises are there to be delivered. At ten bits a
    // character, 2 ms is enough for any speed from 5000 bit/s up.
    m->machine.AdvanceTime(characters * 2ms);
    m->Deliver();
  }

  std::unique_ptr<DriverOnMachine> m;
  PortRecord* port = nullptr;
};

TEST_P(EveryVariant, ALongStreamArrivesWholeAndInOrder) {
  // Both lengths stay below the ring's 6000, so nothing may be dropped even though no byte is
  // taken out until the whole stream is in. The paced stream is shorter: 300 characters already
  // take 620 ms of machine time with the ten spare ones.
  const std::string text = Pattern(GetParam().pace ? 300 : 5000);
  m->Line(1).Push(text);
  m->Deliver();
  // A tail shorter than the FIFO's trigger level comes with the character timeout.
  Wait(GetParam().pace ? static_cast<int>(text.size()) + 10 : 5);
  EXPECT_EQ(m->Received(*port), text);
  EXPECT_EQ(m->driver.status, 0);
  EXPECT_EQ(port->overflowCount, 0);
}

// PutChar must start an idle transmitter, and the handler must stop it again when the ring runs
// empty. The second send proves that txIdle was left in a state from which sending can restart.
TEST_P(EveryVariant, ALongStreamIsSentWholeAndInOrderAndTheTransmitterGoesIdle) {
  const std::string text = Pattern(GetParam().pace ? 300 : 5000);
  for (const char c : text) m->driver.PutChar(*port, static_cast<std::uint8_t>(c));
  if (GetParam().pace) Wait(static_cast<int>(text.size()) + 10);
  EXPECT_EQ(m->Sent(1), text);
  EXPECT_EQ(port->outCount, 0);
  EXPECT_TRUE(port->txIdle);
  EXPECT_FALSE(port->thrIntEnabled) << "the transmitter-empty interrupt is off again";
  // 0x0D enables received data (01h), line status (04h) and modem status (08h). Bit 02h,
  // transmitter empty, must be clear.
  EXPECT_EQ(m->Reg(kCom1, 1), 0x0D);
  // A later byte starts the transmitter again.
  m->driver.PutChar(*port, 'z');
  if (GetParam().pace) Wait(5);
  EXPECT_EQ(m->Sent(1), "z");
}

INSTANTIATE_TEST_SUITE_P(Uarts, EveryVariant,
                         testing::Values(VariantCase{chips::uart::Variant::k8250B, false, false},
                                         VariantCase{chips::uart::Variant::k16450, false, false},
                                         VariantCase{chips::uart::Variant::k16550, false, false},
                                         VariantCase{chips::uart::Variant::k16550A, false, false},
                                         VariantCase{chips::uart::Variant::k16550A, true, false},
                                         VariantCase{chips::uart::Variant::k8250B, false, true},
                                         VariantCase{chips::uart::Variant::k16450, false, true},
                                         VariantCase{chips::uart::Variant::k16550A, false, true},
                                         VariantCase{chips::uart::Variant::k16550A, true, true}),
                         testing_support::ByCaseName());

TEST(Receive, WithTheFifoOnABurstOfFourteenIsStoredAtOnce) {
  DriverOnMachine m;
  m.Out(kCom1 + 2, 0xC1);
  PortRecord* port = m.Open(1);
  // Fourteen bytes just reach the trigger level, so the interrupt comes without waiting for the
  // character timeout.
  m.Line(1).Push(Pattern(14));
  m.Deliver();
  EXPECT_EQ(port->inCount, 14);
  EXPECT_EQ(m.Reg(kCom1, 5) & 0x01, 0) << "the FIFO was drained";
}

// Twelve bytes meet a ring of ten: '0' to '9' are kept, 'A' and 'B' are dropped and counted.
// GetChar still hands out a good byte along with the error status, and clears the count, so the
// two losses give a single report.
TEST(Receive, AFullRingDropsAndCountsAndTheNextGetCharReports12921) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1, 10, 10);
  Reports::Watch(*port);
  m.Line(1).Push("0123456789AB");
  m.Deliver();
  EXPECT_EQ(port->inCount, 10);
  EXPECT_EQ(port->overflowCount, 2);
  std::uint8_t ch = 0;
  m.driver.GetChar(*port, ch);
  EXPECT_EQ(ch, '0') << "the oldest byte";
  EXPECT_EQ(m.driver.status, 12921);
  EXPECT_EQ(port->overflowCount, 0);
  m.driver.GetChar(*port, ch);
  EXPECT_EQ(ch, '1');
  EXPECT_EQ(m.driver.status, 0);
  EXPECT_EQ(Reports::codes, std::vector<std::uint16_t>{12921});
}

// Two kinds of loss are staged one after the other. The 16450 has no FIFO, so a byte that is not
// read in time is overwritten by the next. The ring is filled first, so that the survivor of the
// overrun finds no room either.
TEST(Receive, AnOverrunIsReportedBeforeADroppedByteAndEachOnce) {
  // A caller on a wire without flow control, whose bytes arrive whether there is room or not.
  DriverOnMachine m(Machine({Com(1).Uart(chips::uart::Variant::k16450).Paced()}),
                    pc::ReceiveTiming::kLineRateOverrunning);
  PortRecord* port = m.Open(1, 10, 10);
  Reports::Watch(*port);
  m.Line(1).Push("0123456789");
  m.machine.AdvanceTime(30ms);
  // Bit 10h of the master 8259's mask is IRQ 4, COM1's line. The current mask is read and changed
  // by that one bit, so the other lines stay as they were.
  m.Out(0x21, m.MasterMask() | 0x10);  // the handler is kept away while two bytes arrive
  m.Line(1).Push("xy");
  m.machine.AdvanceTime(5ms);
  m.Out(0x21, m.MasterMask() & ~0x10);
  m.Deliver();
  EXPECT_EQ(port->inCount, 10);
  EXPECT_EQ(port->overflowCount, 1) << "y, the byte that overwrote x, found the ring full";

  std::uint8_t ch = 0;
  m.driver.GetChar(*port, ch);
  EXPECT_EQ(m.driver.status, 12901);
  // 0Eh covers the overrun, parity and framing bits. They are cleared with the report; otherwise
  // the next GetChar would report the overrun again instead of the dropped byte.
  EXPECT_EQ(port->lineStatus & 0x0E, 0);
  m.driver.GetChar(*port, ch);
  EXPECT_EQ(m.driver.status, 12921);
  m.driver.GetChar(*port, ch);
  EXPECT_EQ(m.driver.status, 0);
  EXPECT_EQ(Reports::codes, (std::vector<std::uint16_t>{12901, 12921}));
}

TEST(Receive, ABreakIsNotedAndItsZeroByteDelivered) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  // In loopback a break set in LCR comes back as a received break.
  m.Out(kCom1 + 4, 0x1B);
  // Read before the break bit (40h) goes in, so that the second write ends the break and keeps the
  // word format.
  const std::uint8_t lcr = m.Reg(kCom1, 3);
  m.Out(kCom1 + 3, lcr | 0x40);
  m.Out(kCom1 + 3, lcr);
  m.Out(kCom1 + 4, 0x0B);  // out of loopback, where the IRQ is held off
  m.Deliver();
  EXPECT_TRUE(port->breakReceived);
  EXPECT_EQ(port->lineStatus & 0x10, 0x10);
  EXPECT_EQ(m.Received(*port), std::string(1, '\0'));
  EXPECT_EQ(m.driver.status, 0) << "a break is not one of GetChar's conditions";
}

// The line is set to 7 data bits, even parity and one stop bit, which is 1Ah in the line control
// register: 02h for the word length, 08h for parity on, 10h for even. Finding exactly 1Ah
// afterwards shows that the break bit, 40h, is off again and the format survived.
TEST(SendBreak, SendsAZeroByteAndLeavesTheLineControlAsItWas) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  m.driver.SetLineParams(*port, 9600, 2, 7, 1);
  m.driver.SendBreak(*port);
  EXPECT_EQ(m.driver.status, 0);
  EXPECT_EQ(m.Sent(1), std::string(1, '\0'));
  EXPECT_EQ(m.Reg(kCom1, 3), 0x1A);
}

// The error procedure sees the full code 12922, while the status is left 10000 lower, at 2922. FFh
// may also be a received byte, so the status is what tells an empty ring from data.
TEST(GetChar, AnEmptyRingGivesFFhAnd2922AfterReporting12922) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  Reports::Watch(*port);
  std::uint8_t ch = 0;
  m.driver.GetChar(*port, ch);
  EXPECT_EQ(ch, 0xFF);
  EXPECT_EQ(m.driver.status, 2922);
  EXPECT_EQ(Reports::codes, std::vector<std::uint16_t>{12922});
}

TEST(PeekChar, CountsFromTheNextByteAcrossTheWrap) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1, 10, 10);
  m.Line(1).Push("abcdefgh");
  m.Deliver();
  std::uint8_t ch = 0;
  // Takes 'a' to 'f', leaving 'g' and 'h' near the end of the ten-byte ring, so that the next six
  // bytes have to continue at its start.
  for (int i = 0; i < 6; ++i) m.driver.GetChar(*port, ch);
  m.Line(1).Push("ijklmn");  // wraps round the end of the ring
  m.Deliver();
  ASSERT_EQ(port->inCount, 8);

  struct Case {
    std::uint16_t n;
    std::uint8_t ch;
    std::uint16_t status;
  };
  // Positions count from 1: with "ghijklmn" waiting, 1 is 'g', 3 is 'i' and 8 is 'n'. Both 9, one
  // past the last byte, and 0 give FFh and status 2922.
  for (const Case c : {Case{1, 'g', 0}, Case{3, 'i', 0}, Case{8, 'n', 0}, Case{9, 0xFF, 2922},
                       Case{0, 0xFF, 2922}}) {
    m.driver.PeekChar(*port, ch, c.n);
    EXPECT_EQ(ch, c.ch) << c.n;
    EXPECT_EQ(m.driver.status, c.status) << c.n;
  }
  EXPECT_EQ(port->inCount, 8) << "nothing is taken";
  EXPECT_EQ(m.Received(*port), "ghijklmn");
}

// CTS has to be low before the first PutChar. On this instant line the bytes would otherwise leave
// as fast as they are put, and the ring would never fill.
TEST(PutChar, AFullRingReports12921AndStaysAsItWas) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1, 10, 10);
  Reports::Watch(*port);
  m.Line(1).SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
  m.Deliver();
  m.driver.SetHardwareFlow(*port, true, 10, 10, 0x08);  // CTS gates sending
  for (const char c : std::string("0123456789")) m.driver.PutChar(*port, c);
  EXPECT_EQ(m.driver.status, 0);
  EXPECT_FALSE(m.driver.OutputReady(*port));
  m.driver.PutChar(*port, 'X');
  EXPECT_EQ(m.driver.status, 12921);
  // Still ten: the refused 'X' neither entered the ring nor pushed out an older byte, as the text
  // sent after CTS rises confirms.
  EXPECT_EQ(port->outCount, 10);
  EXPECT_EQ(Reports::codes, std::vector<std::uint16_t>{12921});

  m.Line(1).SetInputs({.cts = true, .dsr = true, .ri = false, .dcd = true});
  EXPECT_EQ(m.Sent(1), "0123456789") << "the modem status interrupt released the ring";
}

// With buffering off, a byte goes to the transmitter holding register or is refused. 'a' can move
// on into the shift register and make room for 'b', so the status is looked at again only after
// 'c', when both places are taken. The zero outCount shows that the ring was bypassed.
TEST(PutChar, UnbufferedWritesStraightToTheUartOrReports12921) {
  DriverOnMachine m(Machine({Com(1).Uart(chips::uart::Variant::k16450).Paced()}));
  PortRecord* port = m.Open(1);
  port->bufferedOutput = false;
  m.driver.PutChar(*port, 'a');
  EXPECT_EQ(m.driver.status, 0);
  m.driver.PutChar(*port, 'b');
  m.driver.PutChar(*port, 'c');
  EXPECT_EQ(m.driver.status, 12921) << "THR is still busy";
  m.machine.AdvanceTime(10ms);
  EXPECT_EQ(m.Sent(1).substr(0, 1), "a");
  EXPECT_EQ(port->outCount, 0);
}

// The two rings have different sizes and fills, so swapped results would show: 3 of 100 used
// leaves 97 free, 5 of 50 leaves 45. CTS is held low to keep the five output bytes in place. The
// byte received after the flush checks that the emptied ring still works.
TEST(Counts, BufferCountsOutputFreeAndFlushBuffers) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1, 100, 50);
  m.Line(1).Push("abc");
  m.Deliver();
  m.Line(1).SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
  m.Deliver();
  m.driver.SetHardwareFlow(*port, true, 10, 10, 0x08);
  for (const char c : std::string("12345")) m.driver.PutChar(*port, c);

  std::uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  m.driver.BufferCounts(*port, inFree, outFree, inUsed, outUsed);
  EXPECT_EQ(inFree, 97);
  EXPECT_EQ(outFree, 45);
  EXPECT_EQ(inUsed, 3);
  EXPECT_EQ(outUsed, 5);
  EXPECT_EQ(m.driver.OutputFree(*port), 45);

  m.driver.FlushBuffers(*port, true, true);
  EXPECT_FALSE(m.driver.CharReady(*port));
  EXPECT_EQ(m.driver.OutputFree(*port), 50);
  m.Line(1).Push("d");
  m.Deliver();
  EXPECT_EQ(m.Received(*port), "d");
}

// Reads an 8259's in-service register through OCW3.
std::uint8_t InService(DriverOnMachine& m, std::uint16_t command) {
  // 0Bh makes the next read of the command port return the in-service register. 0Ah selects the
  // request register again, the setting an 8259 has after its initialisation.
  m.Out(command, 0x0B);
  const std::uint8_t isr = m.In(command);
  m.Out(command, 0x0A);
  return isr;
}

// The vectors follow the PC's layout: 08h plus the number for IRQs 0 to 7, and 70h plus the number
// less 8 for the second controller, so IRQ 10 is 72h and IRQ 15 is 77h.
struct IrqCase {
  std::uint8_t irq;
  std::uint8_t vector;
};

std::string CaseNameOf(const IrqCase& row) {
  return "Irq" + std::to_string(row.irq);
}
class EndOfInterrupt : public testing::TestWithParam<IrqCase> {};

TEST_P(EndOfInterrupt, EveryInterruptEndsOnTheControllersItCameThrough) {
  DriverOnMachine m(Machine({Com(2).Irq(GetParam().irq)}));
  // The driver has to be given the same IRQ that the machine's second port was built with, and the
  // vector belonging to it.
  m.driver.SetPortAddress(1, 0, GetParam().irq, GetParam().vector);
  PortRecord* port = m.Open(2);
  for (const char* text : {"a", "b", "c"}) {
    m.Line(2).Push(text);
    m.Deliver();
    EXPECT_EQ(m.Received(*port), text) << "a missing EOI would block the next one";
    // IRQs 10 and 15 also occupy the master's cascade input, so they need an end of interrupt on
    // both controllers. A bit left set on either one shows up here.
    EXPECT_EQ(InService(m, 0x20), 0);
    EXPECT_EQ(InService(m, 0xA0), 0);
  }
  EXPECT_EQ(m.machine.StrayInterrupts(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Irqs, EndOfInterrupt,
                         testing::Values(IrqCase{3, 0x0B}, IrqCase{5, 0x0D}, IrqCase{10, 0x72},
                                         IrqCase{15, 0x77}),
                         testing_support::ByCaseName());

struct ToggleCase {
  chips::uart::Variant variant;
  bool toggled;
};

std::string CaseNameOf(const ToggleCase& row) {
  return serial_test::VariantName(row.variant);
}
class HandlerEnd : public testing::TestWithParam<ToggleCase> {};

// What the driver wrote to the ports from the master's EOI to the end of the handler.
TEST_P(HandlerEnd, GivesTheEoiThenTogglesTheEnablesExceptOnAn8250B) {
  pc::Machine machine(Machine({Com(1).Uart(GetParam().variant)}), pc::SupplyMemoryLines());
  platform::Platform& real = machine.Platform();
  serial_test::RecordingPorts ports(real.ports);
  platform::Platform view{ports,      real.cpu,     real.memory, real.bios,
                          real.files, real.process, real.heap,   real.console};
  serial::SerialDriver driver(view);
  driver.StartGenericLayer();
  driver.StartUartLayer();
  PortRecord* port = nullptr;
  driver.OpenPort(port, 0, 100, 100);
  ASSERT_EQ(driver.status, 0);
  // Drops the accesses made while opening, which leaves the interrupt's own.
  ports.accesses.clear();
  pc::MemoryLineOf(machine, 0).Push("a");
  machine.DeliverInterrupts();
  driver.CharReady(*port);
  ports.In(kCom1 + 5);  // the next access lets the interrupt in
  ASSERT_EQ(port->inCount, 1);

  std::vector<std::pair<std::uint16_t, std::uint8_t>> tail;
  bool afterEoi = false;
  for (const auto& access : ports.accesses) {
    // The flag is set before the next line tests it, so the end of interrupt is itself the first
    // entry of the tail.
    if (access.write && access.port == 0x20 && access.value == 0x20) afterEoi = true;
    if (afterEoi && access.write) tail.emplace_back(access.port, access.value);
  }
  using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;
  // Clearing the enables lowers the UART's interrupt line and restoring 0Dh raises it again if a
  // condition is still pending. The edge-triggered 8259 needs that new edge to see it.
  const Writes expected = GetParam().toggled
                              ? Writes{{0x20, 0x20}, {kCom1 + 1, 0x00}, {kCom1 + 1, 0x0D}}
                              : Writes{{0x20, 0x20}};
  EXPECT_EQ(tail, expected);

  // Two accesses to the UART in a row always have the recovery delay between them.
  for (std::size_t i = 1; i < ports.accesses.size(); ++i) {
    const auto& before = ports.accesses[i - 1];
    const auto& now = ports.accesses[i];
    // Only direct neighbours count: an access to the 8259 between two UART accesses breaks the
    // pair.
    const bool bothUart = before.port >= kCom1 && before.port < kCom1 + 8 && now.port >= kCom1 &&
                          now.port < kCom1 + 8;
    if (bothUart) {
      EXPECT_TRUE(now.delayBefore) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Uarts, HandlerEnd,
                         testing::Values(ToggleCase{chips::uart::Variant::k8250B, false},
                                         ToggleCase{chips::uart::Variant::k16450, true},
                                         ToggleCase{chips::uart::Variant::k16550A, true}),
                         testing_support::ByCaseName());

}  // namespace
