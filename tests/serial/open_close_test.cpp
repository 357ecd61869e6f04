// Detection, open and close: what the UART and the 8259s hold afterwards, and every failure.
#include <gtest/gtest.h>

#include "serial/uart_layer.h"
#include "tests/serial/driver_fixture.h"
#include "tests/support/case_name.h"

namespace {

using chips::uart::Variant;
using serial::PortRecord;
using serial::UartType;
using serial_test::Com;
using serial_test::DriverOnMachine;
using serial_test::Machine;

// Checks what opening and closing a port does to the UART, the interrupt vector, the 8259 masks,
// the heap and the driver's own tables. The usual pattern is to note the state first, open or
// close, then compare, which shows both what is restored and what is deliberately left changed.
// The failure tests hold every refused open to the same rule: a status is set, the caller's
// pointer is null and whatever was taken on the way is given back. Port numbers come in two forms:
// the fixture's Open and Line count from 1, while the driver's OpenPort and SetPortAddress count
// from 0.
constexpr std::uint16_t kCom1 = 0x3F8;
// IIR and FCR share offset 2: a read gives the interrupt identification, a write goes to the FIFO
// control.
constexpr std::uint16_t kIer = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4;
constexpr std::uint8_t kIrq4Bit = 0x10;

using testing_support::PrintTo;

struct DetectCase {
  Variant variant;
  const char* typeName;  // as the driver names the type
};

std::string CaseNameOf(const DetectCase& row) {
  return serial_test::VariantName(row.variant);
}

class Detection : public testing::TestWithParam<DetectCase> {};

// The chip family is asked for directly, then a real open follows, because the port record keeps
// only the one distinction is8250B and not the type found.
TEST_P(Detection, AnswersTheVariantAndOpenMarksOnlyThe8250B) {
  DriverOnMachine m(Machine({Com(1).Uart(GetParam().variant)}));
  const UartType type = serial::uart::DetectUartType(m.driver, kCom1, true);
  EXPECT_EQ(type, GetParam().variant);
  EXPECT_EQ(serial::UartTypeName(type), GetParam().typeName);
  PortRecord* port = m.Open(1);
  EXPECT_EQ(port->is8250B, GetParam().variant == Variant::k8250B);
}

INSTANTIATE_TEST_SUITE_P(Variants, Detection,
                         testing::Values(DetectCase{Variant::k8250B, "8250B"},
                                         DetectCase{Variant::k16450, "8250A/16450"},
                                         DetectCase{Variant::k16550, "16550"},
                                         DetectCase{Variant::k16550A, "16550A"}),
                         testing_support::ByCaseName());

TEST(DetectionProbe, NothingAtTheAddressIsNoUart) {
  DriverOnMachine m(Machine({}));
  EXPECT_EQ(serial::uart::DetectUartType(m.driver, kCom1, true), std::nullopt);
  EXPECT_EQ(serial::UartTypeName(std::nullopt), "No UART");
}

// Both of the top IIR bits read as set while a 16550A's FIFO is on. The probe is run once from
// each state, since a probe that always ended with the FIFO off, or always on, would pass one
// half. Only on or off is compared, not the trigger level.
TEST(DetectionProbe, LeavesAFifoAsItFoundIt) {
  DriverOnMachine m;
  m.Out(kCom1 + kFcr, 0x00);
  serial::uart::DetectUartType(m.driver, kCom1, true);
  EXPECT_EQ(m.Reg(kCom1, kIir) & 0xC0, 0x00) << "off stays off";
  m.Out(kCom1 + kFcr, 0x81);
  serial::uart::DetectUartType(m.driver, kCom1, true);
  EXPECT_EQ(m.Reg(kCom1, kIir) & 0xC0, 0xC0) << "on stays on";
}

TEST(Open, KeepsTheSpeedFramingAndModemLinesAndHooksTheInterrupt) {
  DriverOnMachine m;
  // The BBS left 2400 bit/s, 7 data bits, even parity, and DTR up.
  m.Out(kCom1 + kLcr, 0x80);
  m.Out(kCom1 + 0, 48);
  m.Out(kCom1 + 1, 0);
  // 1Ah is 7 data bits (02h) with even parity (18h). It also clears bit 80h, so offsets 0 and 1
  // are the data and interrupt enable registers again before the open.
  m.Out(kCom1 + kLcr, 0x1A);
  m.Out(kCom1 + kMcr, 0x01);
  const platform::InterruptVector before = m.pc().cpu.GetVector(0x0C);

  PortRecord* port = m.Open(1, 2148, 4096);
  EXPECT_EQ(port->base, kCom1);
  EXPECT_EQ(port->irq, 4);
  // The master 8259's inputs start at vector 08h, so IRQ 4 arrives at 0Ch.
  EXPECT_EQ(port->vector, 0x0C);
  // Slots count from 1 but portTable from 0, so slot 1 is portTable[0].
  EXPECT_EQ(port->tableSlot, 1);
  EXPECT_EQ(port->intSlot, 1);
  EXPECT_EQ(port->baud, 2400);
  EXPECT_EQ(port->parity, 2);
  EXPECT_EQ(port->dataBits, 7);
  EXPECT_EQ(port->stopBits, 1);
  // Opening fills in the decoded speed and framing but not this field, although the chip holds
  // 1Ah. SetLineParams is what stores a line control value here.
  EXPECT_EQ(port->lineControl, 0);
  EXPECT_EQ(port->options, 0x0077);
  EXPECT_EQ(port->xonChar, 0x11);
  EXPECT_EQ(port->xoffChar, 0x13);
  EXPECT_EQ(m.Divisor(kCom1), 48);
  EXPECT_EQ(m.Reg(kCom1, kLcr), 0x1A);
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x09) << "DTR as found, OUT2 on";
  // 0Dh enables received data (01h), line status (04h) and modem status (08h). The transmitter
  // interrupt (02h) stays off while there is nothing to send.
  EXPECT_EQ(m.Reg(kCom1, kIer), 0x0D);
  EXPECT_EQ(m.MasterMask() & kIrq4Bit, 0) << "IRQ 4 unmasked";
  EXPECT_EQ(port->saved.vector, before);
  EXPECT_NE(m.pc().cpu.GetVector(0x0C), before);
  EXPECT_EQ(m.driver.portTable[0], port);
}

// The speed is changed from divisor 12 to 6 in between, so that finding 12 again proves a restore.
// The modem lines are the exception: both were up before the open, yet they end low.
TEST(Close, WithTheOpenDefaultsRestoresTheWholeUartAndDropsTheLines) {
  DriverOnMachine m;
  m.Out(kCom1 + kMcr, 0x03);
  const std::uint8_t maskBefore = m.MasterMask();
  const platform::InterruptVector before = m.pc().cpu.GetVector(0x0C);
  PortRecord* port = m.Open(1);
  m.driver.SetLineParams(*port, 19200, 0, 8, 1);

  m.driver.ClosePort(port);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(m.driver.portTable[0], nullptr);
  EXPECT_EQ(m.Divisor(kCom1), 12) << "the divisor as found";
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x00) << "option 20h";
  EXPECT_EQ(m.Reg(kCom1, kIer), 0x00);
  EXPECT_EQ(m.pc().cpu.GetVector(0x0C), before);
  // The IRQ ends masked whatever its state before the open; the other mask bits come back as they
  // were.
  EXPECT_EQ(m.MasterMask(), maskBefore | kIrq4Bit);
}

// With options 10h and 20h cleared, the close neither puts the old divisor back nor lowers the
// lines, so a connected caller keeps carrier and speed. OUT2 still goes off, since the driver no
// longer serves the interrupt.
TEST(Close, AsTheKitLeavesItKeepsDtrRtsAndTheSpeed) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  m.driver.ClearPortOptions(*port, 0x30);
  m.driver.SetLineParams(*port, 19200, 0, 8, 1);
  m.driver.SetDTR(*port, true);
  m.driver.SetRTS(*port, true);
  m.driver.ClosePort(port);
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x03) << "OUT2 off, DTR and RTS up";
  EXPECT_EQ(m.Divisor(kCom1), 6);
  EXPECT_TRUE(m.Line(1).Dtr());
  EXPECT_TRUE(m.Line(1).Rts());
}

TEST(OpenFailure, NothingAnsweringGives8906AndHoldsNothing) {
  DriverOnMachine m(Machine({}));
  const std::size_t freeBefore = m.pc().heap.FreeTotal();
  // The pointer starts as a non-null value that is never followed, so the null check below proves
  // that OpenPort itself clears it on failure.
  PortRecord* port = reinterpret_cast<PortRecord*>(&m);
  m.driver.OpenPort(port, 0, 1000, 1000);
  EXPECT_EQ(m.driver.status, 8906);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(m.pc().heap.FreeTotal(), freeBefore);
  for (PortRecord* slot : m.driver.portTable) EXPECT_EQ(slot, nullptr);
  for (bool taken : m.driver.intSlotTaken) EXPECT_FALSE(taken);
}

struct RingCase {
  std::uint16_t in, out, status;
};

std::string CaseNameOf(const RingCase& row) {
  return "In" + std::to_string(row.in) + "Out" + std::to_string(row.out);
}
class RingSizes : public testing::TestWithParam<RingCase> {};

// Both limits are inclusive and apply to each ring separately; every bad row pairs one bad size
// with a good one.
TEST_P(RingSizes, OutsideTenTo65521Give8901) {
  DriverOnMachine m;
  PortRecord* port = nullptr;
  m.driver.OpenPort(port, 0, GetParam().in, GetParam().out);
  EXPECT_EQ(m.driver.status, GetParam().status);
  EXPECT_EQ(port != nullptr, GetParam().status == 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, RingSizes,
                         testing::Values(RingCase{9, 1000, 8901}, RingCase{1000, 9, 8901},
                                         RingCase{65522, 1000, 8901}, RingCase{1000, 65522, 8901},
                                         RingCase{10, 10, 0}, RingCase{65521, 65521, 0}),
                         testing_support::ByCaseName());

// The input ring of 1000 fits, but 4000 more cannot come out of a heap of 4096. The failure
// therefore strikes midway, with memory already taken that has to be returned.
TEST(OpenFailure, NoHeapForARingGives8AndReleasesTheRest) {
  pc::MachineConfig config = Machine();
  config.heapSize = 4096;
  DriverOnMachine m(config);
  const std::size_t freeBefore = m.pc().heap.FreeTotal();
  PortRecord* port = nullptr;
  m.driver.OpenPort(port, 0, 1000, 4000);
  EXPECT_EQ(m.driver.status, 8);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(m.pc().heap.FreeTotal(), freeBefore);
}

TEST(OpenFailure, AFifthPortGets2900UntilOneCloses) {
  DriverOnMachine m(Machine({Com(1), Com(2), Com(5), Com(6), Com(7)}));
  PortRecord* ports[4] = {m.Open(1), m.Open(2), m.Open(5), m.Open(6)};
  // Measured with four ports open, so the comparison covers just what the refused fifth open took.
  const std::size_t freeBefore = m.pc().heap.FreeTotal();
  PortRecord* fifth = nullptr;
  m.driver.OpenPort(fifth, 6, 100, 100);
  EXPECT_EQ(m.driver.status, 2900);
  EXPECT_EQ(fifth, nullptr);
  EXPECT_EQ(m.pc().heap.FreeTotal(), freeBefore);

  // COM2 held slot 2, and the next open takes the freed slot instead of adding one at the end. The
  // byte pushed afterwards shows that the interrupt entry of that slot now leads to COM7's record,
  // not to the closed one.
  m.driver.ClosePort(ports[1]);
  fifth = m.Open(7);
  EXPECT_EQ(fifth->tableSlot, 2);
  EXPECT_EQ(fifth->intSlot, 2);
  fifth->lineStatus = 0;
  m.Line(7).Push("z");
  m.Deliver();
  EXPECT_EQ(m.Received(*fifth), "z") << "entry 2 serves the port in slot 2";
}

TEST(PortAddress, ZeroKeepsADefaultAndTheOpenUsesTheRest) {
  DriverOnMachine m(Machine({Com(1).At(0x2F8)}));
  // Only the base is replaced. IRQ 4 and vector 0Ch remain because zero means keep, which also
  // means zero can never be set as a value.
  m.driver.SetPortAddress(0, 0x2F8, 0, 0);
  EXPECT_EQ(m.driver.status, 0);
  PortRecord* port = m.Open(1);
  EXPECT_EQ(port->base, 0x2F8);
  EXPECT_EQ(port->irq, 4);
  EXPECT_EQ(port->vector, 0x0C);
}

// The open overrides all three values set just before it, so SetPortAddress has no lasting effect
// for COM3 on this machine type.
TEST(PortAddress, Com3TakesTheStandardSetOnAnAtWhateverWasSet) {
  DriverOnMachine m(Machine({Com(3)}));
  m.driver.SetPortAddress(2, 0x2E8, 5, 0x0D);
  PortRecord* port = m.Open(3);
  EXPECT_EQ(port->base, 0x3E8);
  EXPECT_EQ(port->irq, 4);
  EXPECT_EQ(port->vector, 0x0C);
}

TEST(PortAddress, AComIndexOrIrqBeyondTheTablesIsRefusedUntouched) {
  DriverOnMachine m;
  const auto defaults = m.driver.comDefaults;
  m.driver.SetPortAddress(8, 0x3F8, 4, 0x0C);
  EXPECT_EQ(m.driver.status, serial::status::kBadPortNumber);
  // The base is acceptable and only the IRQ is bad. The loop below would show a base that had been
  // stored before the IRQ was tested.
  m.driver.SetPortAddress(0, 0x2F8, 16, 0x0C);
  EXPECT_EQ(m.driver.status, serial::status::kBadPortNumber);
  m.driver.SetPortAddress(255, 0, 0, 0);
  EXPECT_EQ(m.driver.status, serial::status::kBadPortNumber);
  for (int i = 0; i < serial::kComPorts; ++i) {
    EXPECT_EQ(m.driver.comDefaults[i].base, defaults[i].base);
    EXPECT_EQ(m.driver.comDefaults[i].irq, defaults[i].irq);
  }
  PortRecord* port = nullptr;
  m.driver.OpenPort(port, 8, 100, 100);
  EXPECT_EQ(m.driver.status, serial::status::kBadPortNumber);
  EXPECT_EQ(port, nullptr);
}

// COM1 and COM3 share IRQ 4 and vector 0Ch, and the second open saves the first one's entry as the
// handler it found. Closing COM3 puts that entry back but also masks the IRQ, so COM1 stays open
// and hooked yet receives nothing.
TEST(SharedIrq, ClosingOnePortMasksTheIrqAndPutsBackTheHandlerItFound) {
  DriverOnMachine m(Machine({Com(1), Com(3)}));
  PortRecord* com1 = m.Open(1);
  const platform::InterruptVector com1Entry = m.pc().cpu.GetVector(0x0C);
  PortRecord* com3 = m.Open(3);
  EXPECT_NE(m.pc().cpu.GetVector(0x0C), com1Entry);
  EXPECT_EQ(com3->saved.vector, com1Entry);

  m.driver.ClosePort(com3);
  EXPECT_EQ(m.pc().cpu.GetVector(0x0C), com1Entry);
  EXPECT_NE(m.MasterMask() & kIrq4Bit, 0) << "IRQ 4 masked for both";
  m.Line(1).Push("x");
  m.Deliver();
  EXPECT_FALSE(m.driver.CharReady(*com1));
}

TEST(SlaveIrq, SetsOption1000hAndUnmasksTheCascade) {
  DriverOnMachine m(Machine({Com(1).Irq(10)}));
  // Both masks start fully closed, so each cleared bit seen later is the driver's work. FBh has
  // only bit 2 clear: on the slave that is IRQ 10 (8 + 2), on the master the input the slave is
  // wired to.
  m.Out(0x21, 0xFF);
  m.Out(0xA1, 0xFF);
  // Base 0 keeps COM1's address. The slave's inputs start at vector 70h, so IRQ 10 is 72h.
  m.driver.SetPortAddress(0, 0, 10, 0x72);
  PortRecord* port = m.Open(1);
  EXPECT_EQ(port->options & 0x1000, 0x1000);
  EXPECT_EQ(m.SlaveMask(), 0xFB) << "IRQ 10 is the slave's input 2";
  EXPECT_EQ(m.MasterMask(), 0xFB) << "the cascade input";
  m.driver.ClosePort(port);
  EXPECT_EQ(m.SlaveMask(), 0xFF);
}

TEST(OpenPortFull, SetsTheLineAndTheLinesByOption40h) {
  DriverOnMachine m;
  PortRecord* port = nullptr;
  m.driver.OpenPortFull(port, 0, 38400, 1, 7, 2, 100, 100, 0x0040);
  ASSERT_EQ(m.driver.status, 0);
  EXPECT_EQ(m.Divisor(kCom1), 3);
  // 0Eh is 7 data bits (02h), two stop bits (04h) and odd parity (08h).
  EXPECT_EQ(m.Reg(kCom1, kLcr), 0x0E);
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x0B);
  // The options passed in replace the default 0077h; they are not added to it.
  EXPECT_EQ(port->options, 0x0040);
  m.driver.ClosePort(port);

  // The close before this ran without option 20h and so left DTR and RTS up. Without 40h the new
  // open has to lower them itself, not just leave them as found.
  m.driver.OpenPortFull(port, 0, 9600, 0, 8, 1, 100, 100, 0x0000);
  ASSERT_EQ(m.driver.status, 0);
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x08) << "both lowered, OUT2 on";
}

// 50 is below the lowest speed of 110, which is only found out after the port itself has opened.
// Every step then has to be taken back: vector, heap, table entry, interrupt slot and IRQ mask.
TEST(OpenPortFull, ABadSpeedUndoesTheOpen) {
  DriverOnMachine m;
  const platform::InterruptVector before = m.pc().cpu.GetVector(0x0C);
  const std::size_t freeBefore = m.pc().heap.FreeTotal();
  PortRecord* port = nullptr;
  m.driver.OpenPortFull(port, 0, 50, 0, 8, 1, 100, 100, 0x0040);
  EXPECT_EQ(m.driver.status, 18903);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(m.pc().cpu.GetVector(0x0C), before);
  EXPECT_EQ(m.pc().heap.FreeTotal(), freeBefore);
  EXPECT_EQ(m.driver.portTable[0], nullptr);
  EXPECT_FALSE(m.driver.intSlotTaken[0]);
  EXPECT_NE(m.MasterMask() & kIrq4Bit, 0);
}

}  // namespace
