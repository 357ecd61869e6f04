// The sysop at a BBS of today: the launcher runs the door with its console on a socket
// (--console), as Synchronet would start it, with the caller on the socket the DOOR32.SYS
// names; the sysop attaches lumbrack-console in tmux, sees the door and answers its pauses.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"
#include "tests/tools/launcher_fixture.h"

namespace {

using namespace launcher_testing;
using namespace std::chrono_literals;
using testing_support::TmuxCommand;
using testing_support::TmuxSession;

constexpr auto kSafety = 30s;

bool IsSocket(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

class LauncherConsoleTest : public LauncherTest {};

TEST_F(LauncherConsoleTest, TheSysopAttachesToTheDoorTheLauncherRuns) {
  const std::string drop = DropFile("door32-telnet/DOOR32.SYS");
  HandOnLine2(drop, 5);
  const std::string socketPath = scratch / "node1.sock";
  TcpPair pair;
  Launch launch{{"--console", socketPath, drop}, bbs.Path(), CallerAt::kDescriptor, 5};
  launch.sysopKeys = "";  // the sysop answers the pauses at the console
  const pid_t launcher = Start(launch, &pair);

  const auto deadline = std::chrono::steady_clock::now() + kSafety;
  while (!IsSocket(socketPath) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(IsSocket(socketPath)) << ReadWholeFile(scratch / "stderr").value_or("");
  TmuxCommand command;
  command.program = {LUMBRACK_CONSOLE_BINARY, socketPath};
  TmuxSession console(command, 80, 25);
  ASSERT_TRUE(console.WaitForText("Space to Resume", kSafety)) << console.Screen();
  EXPECT_TRUE(Holds(console.Screen(), "Welcome aboard!")) << console.Screen();

  // The bundled message's one pause, answered from the console.
  console.SendKeys({"Enter"});
  ASSERT_TRUE(console.WaitForText("lumbrack-console: the door has ended", kSafety))
      << console.Screen();
  const Launched run = Finish(launcher, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(CallLine(run.systemLog), "end=done")) << run.systemLog;
  EXPECT_TRUE(Holds(run.caller, "Welcome aboard!")) << run.caller;
  EXPECT_FALSE(IsSocket(socketPath)) << "the door removes its socket";
  EXPECT_TRUE(PrivateFolders().empty());
}

}  // namespace
