// The driver with its handler on the machine's hardware thread, as in the running program:
// the main line and the handler share the rings while both run.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/serial/driver_fixture.h"

namespace {

using serial::PortRecord;

// What the program run saw; Machine::Run takes a plain function.
struct EchoRun {
  pc::MemoryLine* line = nullptr;
  std::string text;
  std::string echoed;
  std::string sent;
  std::uint16_t drainStatus = 1;
  std::uint16_t failedStatus = 0;  // what stopped the echo early
};
EchoRun* run = nullptr;

// Plays both ends: pushes the caller's bytes, echoes what the driver receives, and collects
// what comes out on the line, until everything has come back.
void EchoProgram(platform::Platform& pc) {
  serial::SerialDriver driver(pc);
  driver.StartGenericLayer();
  driver.StartUartLayer();
  driver.StartTimer();
  // The BBS left the FIFO on at trigger level 8: a handler on a busy host's thread then has
  // eight character times to come before the FIFO overruns.
  pc.ports.Out(0x3F8 + 2, 0x81);
  PortRecord* port = nullptr;
  driver.OpenPort(port, 0, 2000, 2000);
  if (driver.status != 0) return;
  driver.SetLineParams(*port, 9600, 0, 8, 1);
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
      if (driver.status != 0) {
        run->failedStatus = driver.status;
        return;
      }
      run->echoed += static_cast<char>(ch);
      while (driver.OutputFree(*port) == 0) std::this_thread::yield();
      driver.PutChar(*port, ch);
      if (driver.status != 0) {
        run->failedStatus = driver.status;
        return;
      }
    }
    run->sent += run->line->TakeSentText();
    std::this_thread::yield();
  }
  driver.DrainOutput(*port, 100);
  run->drainStatus = driver.status;
  driver.ClosePort(port);
}

class HardwareThread : public testing::TestWithParam<bool> {};

TEST_P(HardwareThread, AnEchoOfALongStreamComesBackWhole) {
  pc::MachineConfig config = serial_test::Machine({serial_test::Com(1)});
  config.manualClockStart.reset();
  config.comPorts[0].pace = GetParam();
  pc::Machine machine(config);
  EchoRun echo;
  echo.line = machine.ComLine(0);
  const int length = GetParam() ? 500 : 5000;  // a paced line takes 1 ms a byte
  for (int i = 0; i < length; ++i) echo.text += static_cast<char>('0' + i % 75);
  run = &echo;
  EXPECT_EQ(machine.Run(&EchoProgram), 0);
  run = nullptr;
  EXPECT_EQ(echo.failedStatus, 0);
  EXPECT_EQ(echo.echoed, echo.text);
  EXPECT_EQ(echo.sent, echo.text);
  EXPECT_EQ(echo.drainStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, HardwareThread, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "Paced" : "Instant";
                         });

}  // namespace
