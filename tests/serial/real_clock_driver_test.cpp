// The driver on a real-clock machine, as in the running program: the caller's bytes come in
// from the test's thread, and the handler runs at the main line's instruction boundaries and
// in its halts, sharing the rings with it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/serial/driver_fixture.h"

namespace {

using serial::PortRecord;

// What the program run saw; Machine::Run takes a plain function.
struct ProgramRun {
  pc::MemoryLine* line = nullptr;
  std::string text;
  std::string echoed;
  std::string sent;
  std::uint16_t failedStatus = 0;  // what stopped the run early
  std::uint16_t drainStatus = 1;
};
ProgramRun* run = nullptr;

bool Started(serial::SerialDriver& driver, PortRecord*& port) {
  driver.StartGenericLayer();
  driver.StartUartLayer();
  driver.StartTimer();
  driver.OpenPort(port, 0, 2000, 2000);
  run->failedStatus = driver.status;
  if (driver.status != 0) return false;
  // Closed as the kit closes it. A full restore would run the type probe, whose FIFO switch
  // can take the last byte while it is still in the transmitter after the drain.
  driver.ClearPortOptions(*port, 0x30);
  return true;
}

bool Failed(serial::SerialDriver& driver) {
  if (driver.status != 0) run->failedStatus = driver.status;
  return driver.status != 0;
}

void Finish(serial::SerialDriver& driver, PortRecord*& port) {
  driver.DrainOutput(*port, 100);
  run->drainStatus = driver.status;
  driver.ClosePort(port);
}

// An instant line never overruns: plays both ends, pushing the caller's bytes, echoing what
// the driver receives and collecting what comes out, until everything has come back.
void EchoProgram(platform::Platform& pc) {
  serial::SerialDriver driver(pc);
  PortRecord* port = nullptr;
  if (!Started(driver, port)) return;
  const std::string& text = run->text;
  std::size_t pushed = 0;
  while (run->sent.size() < text.size()) {
    if (pushed < text.size() && pushed < run->echoed.size() + 500) {
      const std::size_t n = std::min<std::size_t>(64, text.size() - pushed);
      run->line->Push(std::string_view(text).substr(pushed, n));
      pushed += n;
    }
    while (driver.CharReady(*port)) {
      std::uint8_t ch = 0;
      driver.GetChar(*port, ch);
      if (Failed(driver)) return;
      run->echoed += static_cast<char>(ch);
      while (driver.OutputFree(*port) == 0) pc.cpu.Halt();
      driver.PutChar(*port, ch);
      if (Failed(driver)) return;
    }
    run->sent += run->line->TakeSentText();
    // Nothing more to do until an interrupt: as a program idles, the CPU halts.
    if (!driver.CharReady(*port)) pc.cpu.Halt();
  }
  Finish(driver, port);
}

// A paced line sends at the programmed speed, one transmitter-empty interrupt a byte. (Paced
// receiving is left out: how soon the host runs the CPU's thread to serve the FIFO is up to the
// host's load.)
void PacedSendProgram(platform::Platform& pc) {
  serial::SerialDriver driver(pc);
  PortRecord* port = nullptr;
  if (!Started(driver, port)) return;
  driver.SetLineParams(*port, 115200, 0, 8, 1);
  for (const char c : run->text) {
    while (driver.OutputFree(*port) == 0) pc.cpu.Halt();
    driver.PutChar(*port, static_cast<std::uint8_t>(c));
    if (Failed(driver)) return;
    run->sent += run->line->TakeSentText();
  }
  Finish(driver, port);
  run->echoed = run->text;
}

class RealClockDriver : public testing::TestWithParam<bool> {};

TEST_P(RealClockDriver, ALongStreamGoesThroughWhole) {
  const bool paced = GetParam();
  pc::MachineConfig config = serial_test::Machine({serial_test::Com(1)});
  config.manualClockStart.reset();
  config.comPorts[0].pace = paced;
  pc::Machine machine(config, pc::SupplyMemoryLines());
  ProgramRun state;
  state.line = &pc::MemoryLineOf(machine, 0);
  for (int i = 0; i < 5000; ++i) state.text += static_cast<char>('0' + i % 75);
  run = &state;
  EXPECT_EQ(machine.Run(paced ? &PacedSendProgram : &EchoProgram), 0);
  run = nullptr;
  state.sent += state.line->TakeSentText();
  EXPECT_EQ(state.failedStatus, 0);
  EXPECT_EQ(state.echoed, state.text);
  EXPECT_EQ(state.sent, state.text);
  EXPECT_EQ(state.drainStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, RealClockDriver, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "PacedSend" : "InstantEcho";
                         });

}  // namespace
