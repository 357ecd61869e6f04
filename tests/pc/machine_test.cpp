#include "pc/machine.h"

#include <csignal>

#include <gtest/gtest.h>

#include "pc/dos/termination.h"
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pc {
namespace {

MachineConfig TestConfig() {
  MachineConfig config;
  config.manualClockStart = 0;
  config.arguments = {"7"};
  config.environment = {"SYSTEM=C:\\BBS"};
  return config;
}

// Programs as plain functions, like a DOS program's main line.
int exitProcRuns = 0;
void CountExitProc(void*) {
  ++exitProcRuns;
}

void WritesAndReturns(platform::Platform& pc) {
  pc.console.Write("hello ");
  pc.console.Write(pc.process.Argument(1));
  pc.process.SetExitProc({CountExitProc, nullptr});
}

void EndsWithCode(platform::Platform& pc) {
  pc.process.SetExitProc({CountExitProc, nullptr});
  pc.process.Exit(42);
}

void StopsOnIoError(platform::Platform& pc) {
  pc.process.SetExitProc({CountExitProc, nullptr});
  platform::FileHandle file;
  const platform::DosError error = pc.files.Open("NOSUCH.DAT", platform::FileAccess::kRead,
                                                 platform::FileSharing::kDenyNone, file);
  if (error != platform::kDosOk) pc.process.IoErrorStop(error);
}

TEST(MachineTest, RunsTheProgramAndTheExitChainOnEveryWayOut) {
  struct Case {
    void (*program)(platform::Platform&);
    int exitCode;
  } cases[] = {{WritesAndReturns, 0}, {EndsWithCode, 42}, {StopsOnIoError, 2}};
  for (const Case& c : cases) {
    exitProcRuns = 0;
    Machine machine(TestConfig());
    EXPECT_EQ(machine.Run(c.program), c.exitCode);
    EXPECT_EQ(exitProcRuns, 1);
  }
}

void HungUpOn(platform::Platform& pc) {
  pc.process.SetExitProc({CountExitProc, nullptr});
  std::raise(SIGHUP);
  pc.console.Write("never reached");  // the machine notices the signal at this call
}

TEST(MachineTest, HangUpAndTerminateEndTheProgramThroughTheExitChain) {
  WatchTerminationSignals();
  exitProcRuns = 0;
  Machine machine(TestConfig());
  EXPECT_EQ(machine.Run(HungUpOn), 128 + SIGHUP);
  EXPECT_EQ(exitProcRuns, 1);
  EXPECT_EQ(machine.ScreenText().find("never"), std::string::npos);
}

TEST(MachineTest, ScreenShowsWhatTheProgramWrote) {
  Machine machine(TestConfig());
  machine.Run(WritesAndReturns);
  const std::string screen = machine.ScreenText();
  EXPECT_EQ(screen.substr(0, 8), "hello 7 ");
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
}

TEST(MachineTest, IoErrorStopReportsTheNumberOnTheLocalScreen) {
  Machine machine(TestConfig());
  machine.Run(StopsOnIoError);
  EXPECT_NE(machine.ScreenText().find("I/O error 2"), std::string::npos);
}

TEST(MachineTest, WritesTheScreenDumpWhenAsked) {
  const testing_support::TempDir folder;
  const std::string path = folder / "screen.txt";
  MachineConfig config = TestConfig();
  config.screenDumpPath = path;
  Machine machine(config);
  machine.Run(EndsWithCode);
  EXPECT_EQ(testing_support::ReadWholeFile(path), machine.ScreenText());
}

TEST(MachineTest, MonochromeTextLivesAtB000) {
  MachineConfig config = TestConfig();
  config.adapter = VideoAdapter::kMda;
  Machine machine(config);
  machine.Run(WritesAndReturns);
  EXPECT_EQ(machine.Platform().memory.Read8(0xB000, 0), 'h');
  EXPECT_EQ(machine.Platform().memory.Read8(0xB800, 0), ' ');
}

}  // namespace
}  // namespace pc
