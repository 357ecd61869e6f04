// The built door serving its console on a socket (PC_CONSOLE=socket:PATH), with the built
// lumbrack-console attached in tmux as a sysop would attach it: the console shows the headless
// door's screen, its keys reach the door, and the door runs on while consoles come and go.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsFolder;
using testing_support::DoorLaunch;
using testing_support::DoorProcess;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::TempDir;
using testing_support::TmuxCommand;
using testing_support::TmuxSession;

// Only a run that never gets there fails; nothing here measures how fast it got there.
constexpr auto kSafety = 30s;
constexpr char kPromptText[] = "Space to Resume";
constexpr char kFlagsBefore[] = "Flags:[Ascqf-]";
constexpr char kFlagsAfter[] = "Flags:[AScqf-]";  // Alt-S: the S upper case

// A local caller with the status bar on and a pause in the message, every flag off.
void ArrangePausedDoor(BbsFolder& bbs) {
  bbs.drop.setUserName("Ada Quill");
  bbs.drop.setLocalMode(true);
  bbs.drop.setStatusBarOn(true);
  bbs.drop.setFlagS(false);
  bbs.drop.setFlagC(false);
  bbs.drop.setFlagF(false);
  bbs.drop.setCaptureOn(false);
  bbs.message = "Ada Quill\r\nWelcome aboard!\x01 The kettle is on.\r\n";
  bbs.Write();
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool IsSocket(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool WaitForSocket(const std::string& path, DoorProcess& door) {
  const auto deadline = std::chrono::steady_clock::now() + kSafety;
  while (!IsSocket(path)) {
    if (std::chrono::steady_clock::now() > deadline || !door.Errors().empty()) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class ConsoleAttachTest : public testing::Test {
 protected:
  void SetUp() override {
    ArrangePausedDoor(bbs);
    DoorLaunch launch;
    launch.environment = bbs.Environment();
    launch.directory = bbs.BbsPath();
    launch.console = "socket:" + socketPath;
    door.emplace(launch);
    ASSERT_TRUE(WaitForSocket(socketPath, *door)) << door->Errors();
  }

  TmuxCommand Console() const {
    TmuxCommand console;
    console.program = {LUMBRACK_CONSOLE_BINARY, socketPath};
    return console;
  }

  BbsFolder bbs;
  TempDir sockets;
  const std::string socketPath = sockets / "console.sock";
  std::optional<DoorProcess> door;
};

TEST_F(ConsoleAttachTest, ShowsTheScreenTakesKeysAndTheDoorRunsOnBetweenConsoles) {
  {
    TmuxSession first(Console(), 80, 25);
    // Looked at until the whole screen has come: the status bar on top, the message, the prompt.
    ASSERT_TRUE(first.WaitForScreen(
        [](const std::string& screen) {
          return screen.starts_with("Ada Quill") && Holds(screen, "Welcome aboard!") &&
                 Holds(screen, kFlagsBefore) && Holds(screen, kPromptText);
        },
        kSafety))
        << first.Screen();

    first.SendKeys({"M-s"});
    ASSERT_TRUE(first.WaitForText(kFlagsAfter, kSafety)) << first.Screen();
    first.SendKeys({"C-]"});
    const std::optional<int> status = first.WaitForEnd(kSafety);
    ASSERT_TRUE(status) << first.Screen();
    EXPECT_EQ(*status, 0);
    EXPECT_NE(first.Screen().find("lumbrack-console: detached; the door runs on"),
              std::string::npos)
        << first.Screen();
  }

  // The door still waits at its pause: a second console finds it as the first left it.
  TmuxSession second(Console(), 80, 25);
  ASSERT_TRUE(second.WaitForScreen(
      [](const std::string& screen) {
        return Holds(screen, kFlagsAfter) && Holds(screen, kPromptText);
      },
      kSafety))
      << second.Screen();
  second.SendKeys({"Enter"});
  ASSERT_TRUE(second.WaitForText("lumbrack-console: the door has ended", kSafety))
      << second.Screen();
  EXPECT_EQ(second.WaitForEnd(kSafety), 0);

  EXPECT_EQ(door->Wait(kSafety), 0) << door->Errors();
  EXPECT_NE(door->Screen().find("The kettle is on."), std::string::npos) << door->Screen();
  const kit::DropRecord after = bbs.ReadDrop();
  EXPECT_TRUE(after.flagS());
  EXPECT_FALSE(IsSocket(socketPath)) << "the door removes its socket";
}

// One console at a time: the one that attaches last takes over, and the other hears why.
TEST_F(ConsoleAttachTest, ASecondConsoleTakesOver) {
  TmuxSession first(Console(), 80, 25);
  ASSERT_TRUE(first.WaitForText(kPromptText, kSafety)) << first.Screen();
  TmuxSession second(Console(), 80, 25);
  ASSERT_TRUE(second.WaitForText(kPromptText, kSafety)) << second.Screen();
  EXPECT_EQ(first.WaitForEnd(kSafety), 0);
  EXPECT_NE(first.Screen().find("lumbrack-console: another console took over"), std::string::npos)
      << first.Screen();

  second.SendKeys({"M-s", "Enter"});
  EXPECT_EQ(second.WaitForEnd(kSafety), 0) << second.Screen();
  EXPECT_EQ(door->Wait(kSafety), 0) << door->Errors();
  EXPECT_TRUE(bbs.ReadDrop().flagS());
}

// A path the door cannot have stops it at once, before it waits for a caller, with the reason;
// whatever lies there is left as it was.
// A door started at a terminal with its console on a socket says there how to attach, and the
// command it gives attaches. (With standard error a file or a log, as in the tests above, it
// says nothing: WaitForSocket would see it.)
TEST(ConsoleHintTest, TheDoorsTerminalSaysHowToAttach) {
  BbsFolder bbs;
  ArrangePausedDoor(bbs);
  TempDir sockets;
  const std::string socketPath = sockets / "console.sock";
  TmuxCommand door;
  door.program = {LUMBRACK_BINARY, "1"};
  door.environment = bbs.Environment();
  door.environment.push_back("PC_CONSOLE=socket:" + socketPath);
  door.directory = bbs.BbsPath();
  TmuxSession doorTerminal(door, 240, 10);  // wide enough for the hint on one row
  const std::string hint =
      std::string("attach with: ") + LUMBRACK_CONSOLE_BINARY + " " + socketPath;
  ASSERT_TRUE(doorTerminal.WaitForText(hint, kSafety)) << doorTerminal.Screen();

  TmuxCommand console;
  console.program = {LUMBRACK_CONSOLE_BINARY, socketPath};
  TmuxSession sysop(console, 80, 25);
  ASSERT_TRUE(sysop.WaitForText(kPromptText, kSafety)) << sysop.Screen();
  sysop.SendKeys({"Enter"});
  EXPECT_EQ(doorTerminal.WaitForEnd(kSafety), 0) << doorTerminal.Screen();
}

TEST(ConsoleSocketRefusalTest, TheDoorEndsWithTheReasonAndLeavesThePathAlone) {
  BbsFolder bbs;
  ArrangePausedDoor(bbs);
  const std::string dropBefore = bbs.DropBytes();
  TempDir folder;
  const std::string file = folder / "notes.txt";
  testing_support::WriteWholeFile(file, "the sysop's notes");
  DoorLaunch launch;
  launch.environment = bbs.Environment();
  launch.environment.push_back("PC_COM1=tcp-listen:127.0.0.1:0");
  launch.directory = bbs.BbsPath();
  launch.console = "socket:" + file;
  DoorProcess door(launch);
  EXPECT_EQ(door.Wait(kSafety), 1);
  EXPECT_EQ(door.Errors(), "lumbrack: the sysop's console: " + file +
                               ": something other than a socket is there, and it is left alone\n");
  EXPECT_EQ(testing_support::ReadWholeFile(file), "the sysop's notes");
  EXPECT_EQ(bbs.DropBytes(), dropBefore);
}

TEST_F(ConsoleAttachTest, ASecondDoorOnTheSameSocketIsRefused) {
  ProgramRun run;
  run.arguments = {"1"};
  run.environment = bbs.Environment();
  run.environment.push_back("PC_CONSOLE=socket:" + socketPath);
  run.directory = bbs.BbsPath();
  const ProgramResult result = testing_support::RunProgram(LUMBRACK_BINARY, run);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.errors, "lumbrack: the sysop's console: " + socketPath +
                               ": another program listens on the socket there (another door?)\n");
  // The first door is still served.
  TmuxSession console(Console(), 80, 25);
  EXPECT_TRUE(console.WaitForText(kPromptText, kSafety)) << console.Screen();
}

TEST(ConsoleProgramTest, SaysWhyItCannotAttach) {
  TempDir folder;
  const std::string path = folder / "console.sock";
  ProgramRun run;
  run.arguments = {path};
  const ProgramResult noTerminal = testing_support::RunProgram(LUMBRACK_CONSOLE_BINARY, run);
  EXPECT_EQ(noTerminal.exitCode, 2);
  EXPECT_EQ(noTerminal.errors,
            "lumbrack-console: standard input and output must be the sysop's terminal\n");

  TmuxCommand console;
  console.program = {LUMBRACK_CONSOLE_BINARY, path};
  TmuxSession terminal(console, 80, 25);
  EXPECT_EQ(terminal.WaitForEnd(kSafety), 2);
  // The message names the socket's path, so it may wrap at the terminal's width, where the
  // blank the line broke at is taken off.
  EXPECT_TRUE(terminal.WaitForScreen(
      [](std::string screen) {
        std::replace(screen.begin(), screen.end(), '\n', ' ');
        return screen.find("no such socket") != std::string::npos;
      },
      kSafety))
      << terminal.Screen();

  run.arguments = {};
  const ProgramResult usage = testing_support::RunProgram(LUMBRACK_CONSOLE_BINARY, run);
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_TRUE(usage.errors.starts_with("usage: lumbrack-console PATH")) << usage.errors;
}

}  // namespace
