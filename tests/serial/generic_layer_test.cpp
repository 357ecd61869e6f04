// The generic layer: unbound table slots, the error path, option bits and the exit-time close.
#include <gtest/gtest.h>

#include <vector>

#include "tests/serial/driver_fixture.h"

namespace {

using serial::PortRecord;
using serial_test::Com;
using serial_test::DriverOnMachine;
using serial_test::Machine;

// Checks the driver's slot table and what is built around it: calls through slots with nothing
// bound, error reporting, option bits, and closing ports at exit. The first test starts the
// generic layer alone, so its calls reach placeholder slots; later ones start the UART layer after
// it, which binds working routines. Errors pass through the port's own error procedure before the
// driver stores its status. The last tests close ports through the exit chain and through the
// driver's destructor, and both must leave the chain as it was before the driver.
TEST(UnboundTable, EverySlotButReportErrorAnswers8905AndFalseOrZero) {
  pc::Machine machine(Machine(), pc::SupplyMemoryLines());
  serial::SerialDriver driver(machine.Platform());
  driver.StartGenericLayer();
  PortRecord record;
  PortRecord* port = nullptr;

  driver.OpenPort(port, 0, 1000, 1000);
  EXPECT_EQ(driver.status, serial::status::kNotSupported);
  EXPECT_EQ(port, nullptr);
  driver.status = 0;
  EXPECT_FALSE(driver.CharReady(record));
  EXPECT_EQ(driver.status, serial::status::kNotSupported);
  driver.status = 0;
  EXPECT_EQ(driver.ReadLineStatus(record), 0);
  EXPECT_EQ(driver.status, serial::status::kNotSupported);
  driver.status = 0;
  EXPECT_EQ(driver.OutputFree(record), 0) << "through slot 26";
  EXPECT_EQ(driver.status, serial::status::kNotSupported);
  driver.status = 0;
  EXPECT_FALSE(driver.CarrierDetect(record)) << "through slot 20";
  EXPECT_EQ(driver.status, serial::status::kNotSupported);
  driver.status = 0;
  driver.PutCharHook(record, 'x');
  EXPECT_EQ(driver.status, serial::status::kNotSupported);
  EXPECT_EQ(driver.table.reportError, nullptr);
}

TEST(UartLayer, BindsEverySlotAndPutCharHookSendsLikePutChar) {
  DriverOnMachine m;
  // Views the table as a flat array of function pointers, which needs every member to be one and
  // kDriverTableSlots to match their number.
  const auto* slots = reinterpret_cast<void (*const*)()>(&m.driver.table);
  for (int i = 0; i < serial::kDriverTableSlots; ++i) EXPECT_NE(slots[i], nullptr) << i;
  PortRecord* port = m.Open(1);
  m.driver.PutCharHook(*port, 'Q');
  EXPECT_EQ(m.Sent(1), "Q");
}

// The error procedure is a plain function pointer, so the list it fills is static and outlives a
// test; clear it before use. The data pointer must come back exactly as it was set on the port.
struct Reported {
  static inline std::vector<std::uint16_t> codes;
  static void Record(void* data, std::uint16_t& code) {
    EXPECT_EQ(data, &codes);
    codes.push_back(code);
  }
};

TEST(ReportErrorPath, TheErrorProcSeesTheClass1CodeAndStripClassKeepsTheCode) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  Reported::codes.clear();
  port->errorProc = &Reported::Record;
  port->errorData = &Reported::codes;

  m.driver.SetLineParams(*port, 109, 0, 8, 1);
  EXPECT_EQ(m.driver.status, 18903);
  // Stripping removes the ten-thousands: 18903 becomes 8903 and 12921 becomes 2921. It affects
  // only the stored status, as the error procedure still receives the full codes.
  port->stripClass = true;
  m.driver.SetLineParams(*port, 115201, 0, 8, 1);
  EXPECT_EQ(m.driver.status, 8903);
  m.driver.ReportError(*port, 12921);
  EXPECT_EQ(m.driver.status, 2921);
  EXPECT_EQ(Reported::codes, (std::vector<std::uint16_t>{18903, 18903, 12921}));
}

TEST(PortOptions, ClearPortOptionsNeverClearsTheSlaveIrqBit) {
  DriverOnMachine m(Machine({Com(1).Irq(10)}));
  // IRQ 10 belongs to the slave 8259 and arrives on vector 0x72. That is what sets bit 0x1000 in
  // the options checked below.
  m.driver.SetPortAddress(0, 0, 10, 0x72);
  PortRecord* port = m.Open(1);
  EXPECT_EQ(port->options, 0x1077);
  m.driver.status = 1234;
  // Asks for all bits to be cleared: 0x1077 must drop to 0x1000, keeping the slave bit.
  m.driver.ClearPortOptions(*port, 0xFFFF);
  EXPECT_EQ(port->options, 0x1000);
  EXPECT_EQ(m.driver.status, 1234) << "the status is not touched";

  PortRecord* other = nullptr;
  m.driver.ClosePort(port);
  m.driver.SetPortAddress(0, 0, 4, 0x0C);
  other = m.Open(1);
  // On IRQ 4 the slave bit is absent, so 0x0077 without 0x0030 leaves 0x0047.
  m.driver.ClearPortOptions(*other, 0x0030);
  EXPECT_EQ(other->options, 0x0047);
}

TEST(ClosePortOnNil, DoesNothingAndLeavesStatus0) {
  DriverOnMachine m;
  PortRecord* port = nullptr;
  // Starts from a nonzero status, so the 0 below can only come from ClosePort.
  m.driver.status = 2922;
  m.driver.ClosePort(port);
  EXPECT_EQ(m.driver.status, 0);
  EXPECT_EQ(port, nullptr);
}

// Stands in as a port's close procedure. It notes the index before calling ClosePort, which takes
// the pointer by reference and gives up the port's table slot.
struct CloseOrder {
  static inline std::vector<int> comIndexes;
  static void Close(serial::SerialDriver& driver, PortRecord*& port) {
    comIndexes.push_back(port->comIndex);
    driver.ClosePort(port);
  }
};

void MarkerExitProc(void* context) {
  ++*static_cast<int*>(context);
}

TEST(ExitTimeClose, RestoresThePreviousHandlerAndClosesInSlotOrder) {
  pc::Machine machine(Machine({Com(1), Com(2), Com(3)}), pc::SupplyMemoryLines());
  platform::Process& process = machine.Platform().process;
  int markerRuns = 0;
  // Must be installed before the driver starts, so that the driver finds it as the previous
  // handler.
  process.SetExitProc({&MarkerExitProc, &markerRuns});
  serial::SerialDriver driver(machine.Platform());
  driver.StartGenericLayer();
  driver.StartUartLayer();
  driver.StartTimer();
  PortRecord* ports[3] = {};
  // Opened out of COM order, so slot order (indexes 1, 0, 2) can be told from COM order (0, 1, 2).
  for (int com : {2, 1, 3}) {
    driver.OpenPort(ports[com - 1], static_cast<std::uint8_t>(com - 1), 100, 100);
    ASSERT_EQ(driver.status, 0);
    ports[com - 1]->closeProc = &CloseOrder::Close;
  }
  CloseOrder::comIndexes.clear();

  // The run time: take the head off the chain and call it.
  const platform::ExitProcedure head = process.GetExitProc();
  // The chain is emptied before the call, so the marker found there afterwards must have been put
  // back by the driver.
  process.SetExitProc({});
  head.entry(head.context);

  EXPECT_EQ(CloseOrder::comIndexes, (std::vector<int>{1, 0, 2})) << "slot order";
  for (PortRecord* slot : driver.portTable) EXPECT_EQ(slot, nullptr);
  const platform::ExitProcedure restored = process.GetExitProc();
  EXPECT_EQ(restored.entry, &MarkerExitProc);
  // The driver only puts the earlier handler back; running it is left to whoever walks the chain.
  EXPECT_EQ(markerRuns, 0);
}

TEST(ExitTimeClose, ADriverThatEndsFirstClosesItsPortsAndLeavesTheChain) {
  pc::Machine machine(Machine(), pc::SupplyMemoryLines());
  platform::Platform& pc = machine.Platform();
  // Vector 0x0C serves IRQ 4, the line COM1 uses. Opening the port replaces it, and the end of the
  // inner scope must bring it back.
  const platform::InterruptVector before = pc.cpu.GetVector(0x0C);
  {
    serial::SerialDriver driver(pc);
    driver.StartGenericLayer();
    driver.StartUartLayer();
    PortRecord* port = nullptr;
    driver.OpenPort(port, 0, 100, 100);
    ASSERT_EQ(driver.status, 0);
    EXPECT_NE(pc.cpu.GetVector(0x0C), before);
  }
  EXPECT_EQ(pc.cpu.GetVector(0x0C), before);
  // On a PC, OUT2 gates the UART's interrupt line, so with the bit clear the port can no longer
  // raise an interrupt into the restored vector.
  EXPECT_EQ(pc.ports.In(0x3F8 + 4) & 0x08, 0) << "OUT2 off";
  EXPECT_FALSE(pc.process.GetExitProc());
}

}  // namespace
