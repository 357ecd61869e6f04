/*
 * Runs small functions as DOS programs inside a Machine and checks the exit code, the exit
 * procedure, the screen and video memory. The programs are plain functions without captures, so
 * they report through globals such as exitProcRuns, which a test must reset before each run it
 * counts. The hang-up tests call WatchTerminationSignals before a program raises SIGHUP, because
 * the signal's default action would end the test process itself.
 */
#include "pc/machine.h"

#include <csignal>

#include <gtest/gtest.h>

#include "pc/dos/termination.h"
#include "tests/support/memory_line.h"
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pc {
namespace {

// The clock is manual and starts at 0, so time in a test passes by AdvanceTime and not by waiting.
// The single argument "7" is what Argument(1) returns.
MachineConfig TestConfig() {
  MachineConfig config;
  config.manualClockStart = 0;
  config.arguments = {"7"};
  config.environment = {"SYSTEM=C:\\BBS"};
  return config;
}

// Programs as plain functions, like a DOS program's main line.
int exitProcRuns = 0;
// The pointer is the second half of what SetExitProc takes; the programs here pass nullptr and it
// goes unused.
void CountExitProc(void*) {
  ++exitProcRuns;
}

// Ends by plain return, which must give exit code 0 and still run the exit procedure.
void WritesAndReturns(platform::Platform& pc) {
  pc.console.Write("hello ");
  pc.console.Write(pc.process.Argument(1));
  pc.process.SetExitProc({CountExitProc, nullptr});
}

void EndsWithCode(platform::Platform& pc) {
  pc.process.SetExitProc({CountExitProc, nullptr});
  pc.process.Exit(42);
}

// Opening a file that does not exist gives DOS error 2, file not found, and IoErrorStop makes that
// number the exit code. Were the open to succeed, the program would return normally and the case
// would fail with 0.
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
    // A new machine for each case, so no exit procedure or screen text is left from the previous
    // program.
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
  // 128 plus the signal number is how shells report a process ended by a signal.
  EXPECT_EQ(machine.Run(HungUpOn), 128 + SIGHUP);
  EXPECT_EQ(exitProcRuns, 1);
  EXPECT_EQ(machine.ScreenText().find("never"), std::string::npos);
}

// SIGHUP is the caller's line hanging up. Where the program answers a caller on a COM port
// (DTR up), the carrier drops there, as a modem's would, and the program ends the call itself;
// where it answers none, or has not ended some seconds later, SIGHUP ends it as before.
constexpr std::uint16_t kCom1 = 0x3F8;
// The UART's registers lie at fixed offsets from the port's base: modem control at 0x3FC, modem
// status at 0x3FE.
constexpr std::uint16_t kModemControl = kCom1 + 4;
constexpr std::uint16_t kModemStatus = kCom1 + 6;
// 0x01 is DTR, 0x02 RTS and 0x08 OUT2; DTR is the bit that tells the machine a caller is being
// answered.
constexpr std::uint8_t kDtrRtsOut2 = 0x0B;
constexpr std::uint8_t kCarrier = 0x80;
// On a UART this bit stays set after a change of carrier until the status register is read.
constexpr std::uint8_t kCarrierChanged = 0x08;

Machine* runningMachine = nullptr;  // for the programs below, which move the manual clock
std::uint8_t modemStatusSeen = 0;
bool ranOnAfterTheHangUp = false;

void AnswersACallerWhoHangsUp(platform::Platform& pc) {
  pc.process.SetExitProc({CountExitProc, nullptr});
  pc.ports.Out(kModemControl, kDtrRtsOut2);
  std::raise(SIGHUP);
  pc.console.KeyReady();  // the machine takes the hang-up at this call
  pc.cpu.Halt();
  // One read into a global: reading clears the change bit, and the test looks at the value only
  // after Run has returned.
  modemStatusSeen = pc.ports.In(kModemStatus);
}

// Brackets the time allowed after a hang-up: at 4 seconds the program must still be running, at 4
// + 2 = 6 it must be ended. A change to the limit has to stay between the two or move these
// numbers.
void AnswersACallerAndNeverLooksAtTheCarrier(platform::Platform& pc) {
  pc.process.SetExitProc({CountExitProc, nullptr});
  pc.ports.Out(kModemControl, kDtrRtsOut2);
  std::raise(SIGHUP);
  pc.console.KeyReady();
  runningMachine->AdvanceTime(std::chrono::seconds(4));
  pc.console.KeyReady();
  ranOnAfterTheHangUp = true;
  runningMachine->AdvanceTime(std::chrono::seconds(2));
  pc.console.KeyReady();  // the hang-up ends it here
  pc.console.Write("never reached");
}

// Never writes the modem control register, so DTR stays down and the first console call after the
// signal ends the program.
void AnswersNoCaller(platform::Platform& pc) {
  pc.process.SetExitProc({CountExitProc, nullptr});
  std::raise(SIGHUP);
  pc.console.KeyReady();
  pc.console.Write("never reached");
}

TEST(MachineTest, AHangUpDropsTheCarrierWhereACallerIsAnswered) {
  WatchTerminationSignals();
  TakeTerminationSignal();
  MachineConfig config = TestConfig();
  // COM1 takes its line from the supplier given to the Machine constructor, so no real device is
  // needed.
  config.comPorts[0].kind = LineKind::kSupplied;
  {
    exitProcRuns = 0;
    Machine machine(config, SupplyMemoryLines());
    // Exit code 0, not 129: the program returned by itself before the time allowed ran out.
    EXPECT_EQ(machine.Run(AnswersACallerWhoHangsUp), 0);
    // The mask is 0x88 and the result must be 0x08. A clear carrier bit alone would also fit a
    // port that never had a carrier; the change bit shows that it dropped.
    EXPECT_EQ(modemStatusSeen & (kCarrier | kCarrierChanged), kCarrierChanged)
        << "the carrier went down";
    EXPECT_EQ(exitProcRuns, 1);
  }
  {
    exitProcRuns = 0;
    ranOnAfterTheHangUp = false;
    Machine machine(config, SupplyMemoryLines());
    // Must be set before Run, since the program moves the clock through it; it is good only while
    // this block's machine lives.
    runningMachine = &machine;
    EXPECT_EQ(machine.Run(AnswersACallerAndNeverLooksAtTheCarrier), 128 + SIGHUP);
    EXPECT_TRUE(ranOnAfterTheHangUp) << "a few seconds to end the call itself";
    EXPECT_EQ(machine.ScreenText().find("never"), std::string::npos);
    EXPECT_EQ(exitProcRuns, 1);
  }
  {
    exitProcRuns = 0;
    Machine machine(config, SupplyMemoryLines());
    EXPECT_EQ(machine.Run(AnswersNoCaller), 128 + SIGHUP) << "a port the program never raised";
    EXPECT_EQ(machine.ScreenText().find("never"), std::string::npos);
    EXPECT_EQ(exitProcRuns, 1);
  }
}

TEST(MachineTest, ScreenShowsWhatTheProgramWrote) {
  Machine machine(TestConfig());
  machine.Run(WritesAndReturns);
  const std::string screen = machine.ScreenText();
  // Six characters of "hello ", the argument "7", then a blank cell of the empty screen.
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
  // The machine still exists here, so the dump must be written by the time Run returns, not when
  // the machine is destroyed.
  EXPECT_EQ(testing_support::ReadWholeFile(path), machine.ScreenText());
}

TEST(MachineTest, MonochromeTextLivesAtB000) {
  MachineConfig config = TestConfig();
  config.adapter = VideoAdapter::kMda;
  Machine machine(config);
  machine.Run(WritesAndReturns);
  EXPECT_EQ(machine.Platform().memory.Read8(0xB000, 0), 'h');
  // The colour page must stay blank, which shows the text went to the monochrome page alone.
  EXPECT_EQ(machine.Platform().memory.Read8(0xB800, 0), ' ');
}

}  // namespace
}  // namespace pc
