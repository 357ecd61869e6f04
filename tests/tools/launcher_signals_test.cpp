// Whatever the BBS sends the launcher reaches the door, and however the call ends the private
// folder goes with it: no door left running on its own, no caller's records left behind.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "tests/tools/launcher_fixture.h"

namespace {

using namespace launcher_testing;

class LauncherSignalTest : public LauncherTest, public testing::WithParamInterface<int> {
 protected:
  // A local caller at a pause that waits for a key that never comes.
  pid_t StartWaitingDoor(std::vector<int> ignored = {}, bool ownSession = false) {
    const std::string drop = DropFile("door32-local/DOOR32.SYS");
    WriteWholeFile(scratch / "message", "Ada Quill\r\nWait for it\x01\r\n");
    Launch launch{{"--message", scratch / "message", drop}, bbs.Path(), CallerAt::kNowhere, -1, ""};
    launch.ignoredSignals = std::move(ignored);
    launch.ownSession = ownSession;
    return Start(launch);
  }
};

std::string LogEnd(const std::string& written) {
  const std::size_t start = written.find(" end=");
  if (start == std::string::npos) return "";
  return written.substr(start + 5, written.find(' ', start + 5) - start - 5);
}

// The door ends through its exit procedures (SIGHUP, SIGTERM, SIGINT, SIGQUIT, and SIGPIPE,
// which reaches it as SIGTERM since the door ignores broken pipes) or by the signal itself;
// either way the launcher outlives it, passes the door's exit code on and removes the folder.
TEST_P(LauncherSignalTest, TheDoorEndsAndTheFolderGoes) {
  const int signal = GetParam();
  const pid_t launcher = StartWaitingDoor();
  const std::optional<pid_t> door = WaitForDoor(launcher);
  ASSERT_TRUE(door) << Finish(launcher).errors;
  ASSERT_EQ(kill(launcher, signal), 0);
  const Launched run = Finish(launcher);
  EXPECT_EQ(run.exitCode, 128 + (signal == SIGPIPE ? SIGTERM : signal)) << run.errors;
  EXPECT_TRUE(DoorIsGone(*door));
  EXPECT_TRUE(PrivateFolders().empty());
  EXPECT_EQ(LogEnd(run.systemLog), std::string("SIG") + sigabbrev_np(signal)) << run.systemLog;
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalTest,
                         testing::Values(SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGUSR1,
                                         SIGUSR2, SIGALRM),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::string("SIG") + sigabbrev_np(param.param);
                         });

// A BBS that loses its caller sends SIGHUP while the caller's socket is still the door's: the
// door takes it as the line's hang-up, ends the call as any hang-up, and the log says so.
TEST_F(LauncherSignalTest, SighupWithACallerOnItsLineEndsTheCallAsAHangUp) {
  const std::string drop = DropFile("door32-telnet/DOOR32.SYS");
  constexpr int kDescriptor = 5;
  HandOnLine2(drop, kDescriptor);
  WriteWholeFile(scratch / "message", "Ada Quill\r\nWait for it\x01\r\n");
  TcpPair pair;
  Launch launch{
      {"--message", scratch / "message", drop}, bbs.Path(), CallerAt::kDescriptor, kDescriptor, ""};
  const pid_t launcher = Start(launch, &pair);
  std::string received;
  char chunk[4096];
  while (!Holds(received, "Space to Resume")) {
    const ssize_t got = read(pair.callerEnd, chunk, sizeof chunk);
    ASSERT_GT(got, 0) << "the door ended before its pause: " << Finish(launcher, &pair).errors;
    received.append(chunk, static_cast<std::size_t>(got));
  }
  ASSERT_EQ(kill(launcher, SIGHUP), 0);
  const Launched run = Finish(launcher, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(LogEnd(run.systemLog), "hangup") << run.errors << run.systemLog;
  EXPECT_TRUE(PrivateFolders().empty());
}

// A signal the BBS started the launcher with ignored stays ignored: the call goes on.
TEST_F(LauncherSignalTest, AnIgnoredSignalStaysIgnored) {
  const pid_t launcher = StartWaitingDoor({SIGUSR1});
  ASSERT_TRUE(WaitForDoor(launcher));
  ASSERT_EQ(kill(launcher, SIGUSR1), 0);
  ASSERT_EQ(kill(launcher, SIGTERM), 0);
  const Launched run = Finish(launcher);
  // Had SIGUSR1 reached the door, it would have ended it first.
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.errors;
  EXPECT_TRUE(PrivateFolders().empty());
}

// A stop stops the door and then the launcher, so the BBS sees its job stopped; SIGCONT wakes
// both. Also when a daemon started the launcher, whose orphaned group the kernel does not stop.
TEST_F(LauncherSignalTest, AStopStopsBothAndContinueWakesBoth) {
  for (const bool ownSession : {false, true}) {
    SCOPED_TRACE(ownSession ? "in a session of its own" : "in the test's session");
    const pid_t launcher = StartWaitingDoor({}, ownSession);
    const std::optional<pid_t> door = WaitForDoor(launcher);
    ASSERT_TRUE(door);
    ASSERT_EQ(kill(launcher, SIGTSTP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(launcher, &status, WUNTRACED), launcher);
    ASSERT_TRUE(WIFSTOPPED(status));
    while (ProcessState(*door) != 'T') usleep(10000);

    ASSERT_EQ(kill(launcher, SIGCONT), 0);
    ASSERT_EQ(waitpid(launcher, &status, WCONTINUED), launcher);
    EXPECT_TRUE(WIFCONTINUED(status));
    while (ProcessState(*door) == 'T') usleep(10000);

    ASSERT_EQ(kill(launcher, SIGTERM), 0);
    const Launched run = Finish(launcher);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.errors;
    EXPECT_TRUE(PrivateFolders().empty());
  }
}

// SIGKILL cannot be caught; the door then has the hang-up it would have had from the BBS, and
// does not run on without its launcher.
TEST_F(LauncherSignalTest, AKilledLauncherLeavesNoDoorRunning) {
  const pid_t launcher = StartWaitingDoor();
  const std::optional<pid_t> door = WaitForDoor(launcher);
  ASSERT_TRUE(door);
  ASSERT_EQ(kill(launcher, SIGKILL), 0);
  const Launched run = Finish(launcher);
  EXPECT_EQ(run.exitCode, 128 + SIGKILL);
  while (!DoorIsGone(*door)) usleep(10000);
}

}  // namespace
