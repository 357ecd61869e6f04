/*
 * Checks what a DOS program gets from its process: arguments, environment, the ways to end, and
 * the chain of exit procedures. Exit and IoErrorStop end the program by throwing ProgramEnd with
 * the exit code, and the second first writes a report to the console. RunExitChain takes a code,
 * calls the installed procedure, and goes on as long as a procedure has put another one in place.
 * The screen is read straight from video memory, so the tests see what a user would.
 */
#include "pc/dos/dos_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/hardware/console_model.h"

namespace pc {
namespace {

class DosProcessTest : public ::testing::Test {
 protected:
  // The console is built from the three members declared above it, so that order must stay.
  DosProcessTest() : console(memory, video, keyboard, ConsoleModel::Hooks{}) {}

  DosProcess Process(std::vector<std::string> arguments = {},
                     std::vector<std::string> environment = {}) {
    return DosProcess(std::move(arguments), std::move(environment), console);
  }

  // A screen row as text, absolute, 1-based, without trailing blanks.
  std::string Row(int row) {
    std::string text;
    for (int x = 0; x < VideoState::kColumns; ++x) {
      // A cell takes two bytes with the character first, so row 2 starts at (1 * 80 + 0) * 2 = 160
      // from the page base.
      text += static_cast<char>(memory.Read(video.PageBase() + ((row - 1) * 80 + x) * 2));
    }
    // On a blank row the search returns npos, and npos + 1 wraps to 0, which gives an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // The exit code that `stop` ends the program with.
  template <typename Stop>
  static int EndCode(Stop stop) {
    try {
      stop();
    } catch (const platform::ProgramEnd& end) {
      return end.exitCode;
    }
    // Reached when nothing was thrown; without this, code after an Exit that returned would pass
    // unseen.
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  VideoMemory memory;
  VideoState video;
  KeyboardBuffer keyboard;
  ConsoleModel console;
};

TEST_F(DosProcessTest, ArgumentsCountFromOne) {
  DosProcess process = Process({"7", "extra"});
  EXPECT_EQ(process.ArgumentCount(), 2);
  EXPECT_EQ(process.Argument(1), "7");
  EXPECT_EQ(process.Argument(2), "extra");
  // Positions outside 1 to the count give an empty string and no error.
  EXPECT_EQ(process.Argument(0), "");
  EXPECT_EQ(process.Argument(3), "");
  EXPECT_EQ(Process().ArgumentCount(), 0);
}

TEST_F(DosProcessTest, EnvironmentNamesMatchInCapitals) {
  // An entry is split at its first equals sign, so A has the value "1=2". One without the sign is
  // skipped. An empty value and an unset name both read as an empty string.
  DosProcess process = Process(
      {}, {"NOEQUALS", "system=C:\\bbs", "Path=C:\\DOS", "EMPTY=", "A=1=2", "SYSTEM=second"});
  EXPECT_EQ(process.Environment("SYSTEM"), "C:\\bbs");  // the first entry wins
  EXPECT_EQ(process.Environment("system"), "C:\\bbs");
  EXPECT_EQ(process.Environment("PATH"), "C:\\DOS");
  EXPECT_EQ(process.Environment("A"), "1=2");
  EXPECT_EQ(process.Environment("EMPTY"), "");
  EXPECT_EQ(process.Environment("NOEQUALS"), "");
  EXPECT_EQ(process.Environment("UNSET"), "");
}

TEST_F(DosProcessTest, ExitEndsTheProgramWithItsCode) {
  DosProcess process = Process();
  EXPECT_EQ(EndCode([&] { process.Exit(0); }), 0);
  EXPECT_EQ(EndCode([&] { process.Exit(3); }), 3);
}

TEST_F(DosProcessTest, IoErrorStopReportsOnItsOwnLineAndEndsWithTheNumber) {
  DosProcess process = Process();
  EXPECT_EQ(EndCode([&] { process.IoErrorStop(2); }), 2);
  // The cursor was already in column 1, so the report starts there and leaves no blank row above
  // it.
  EXPECT_EQ(Row(1), "I/O error 2: file not found");
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.Row(), 2);

  // Leaves the cursor in the middle of row 2. The report must then move to row 3 first, and its
  // own line end brings the cursor to row 4.
  console.Write("partial");
  EXPECT_EQ(EndCode([&] { process.IoErrorStop(101); }), 101);
  EXPECT_EQ(Row(2), "partial");
  EXPECT_EQ(Row(3), "I/O error 101: disk write error");
  EXPECT_EQ(console.Row(), 4);
}

TEST_F(DosProcessTest, IoErrorTextNamesTheKnownErrors) {
  const std::pair<int, const char*> cases[] = {
      {2, "I/O error 2: file not found"},
      {3, "I/O error 3: path not found"},
      {5, "I/O error 5: access denied"},
      {100, "I/O error 100: disk read error"},
      {101, "I/O error 101: disk write error"},
      {103, "I/O error 103: file not open"},
      {42, "I/O error 42"},
  };
  // A number without a known text, such as 42, is reported without the colon.
  for (const auto& [number, text] : cases) EXPECT_EQ(DosProcess::IoErrorText(number), text);
}

// Exit procedures that chain as the run time's do: each keeps the head it found and puts it
// back when it runs.
struct Chain {
  DosProcess* process;
  std::vector<std::string> ran;
  int stopWith = 0;  // nonzero: the procedure "stop" ends the program with this code
};

// The address of a Link is handed over as the context of its procedure, so it must not move or go
// away before the chain has run.
struct Link {
  Chain* chain;
  std::string name;
  platform::ExitProcedure saved;

  void Install() {
    saved = chain->process->GetExitProc();
    chain->process->SetExitProc({&Link::Run, this});
  }
  static void Run(void* context) {
    Link& link = *static_cast<Link*>(context);
    link.chain->ran.push_back(link.name);
    // Must come before the stop below: IoErrorStop throws, and a saved procedure not yet put back
    // would never run.
    link.chain->process->SetExitProc(link.saved);
    if (link.name == "stop") link.chain->process->IoErrorStop(link.chain->stopWith);
  }
};

TEST_F(DosProcessTest, ExitChainRunsNewestFirstUntilEmpty) {
  DosProcess process = Process();
  // With no procedure installed the code comes back unchanged.
  EXPECT_EQ(process.RunExitChain(7), 7);

  Chain chain{&process, {}};
  Link serial{&chain, "serial", {}}, kit{&chain, "kit", {}};
  // serial saves an empty head and kit saves serial. kit thus runs first and puts serial back,
  // serial puts the empty head back, and the chain ends.
  serial.Install();
  kit.Install();
  EXPECT_EQ(process.RunExitChain(0), 0);
  EXPECT_EQ(chain.ran, (std::vector<std::string>{"kit", "serial"}));
  EXPECT_FALSE(process.GetExitProc());
}

TEST_F(DosProcessTest, ProcedureInstalledWhileTheChainRunsAlsoRuns) {
  DosProcess process = Process();
  Chain chain{&process, {}};
  Link late{&chain, "late", {}};
  struct Installer {
    static void Run(void* context) { static_cast<Link*>(context)->Install(); }
  };
  // This procedure puts nothing back itself. RunExitChain must take it off before calling it;
  // otherwise late would save it as its predecessor and the two would call each other without end.
  process.SetExitProc({&Installer::Run, &late});
  EXPECT_EQ(process.RunExitChain(0), 0);
  EXPECT_EQ(chain.ran, (std::vector<std::string>{"late"}));
}

TEST_F(DosProcessTest, EndingInsideAnExitProcedureReplacesTheCodeAndTheChainGoesOn) {
  DosProcess process = Process();
  Chain chain{&process, {}, 5};
  Link first{&chain, "first", {}}, stop{&chain, "stop", {}};
  first.Install();
  stop.Install();
  // stop runs first, puts first back and ends with 5. RunExitChain catches that, replaces the 0
  // with 5, and still runs first.
  EXPECT_EQ(process.RunExitChain(0), 5);
  EXPECT_EQ(chain.ran, (std::vector<std::string>{"stop", "first"}));
  EXPECT_EQ(Row(1), "I/O error 5: access denied");
}

}  // namespace
}  // namespace pc
