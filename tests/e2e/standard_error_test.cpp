// A door that ends for a fault says why on standard error, in one line of plain words, however
// the sysop's console is kept: at the door's own terminal (after its last screen), with the
// console on a socket, or headless (the refusals of program_test). Where standard error is the
// caller's own connection, as inetd gives it, the caller never sees the line.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bbs_folder.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsFolder;

constexpr auto kSafety = 60s;

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A local caller whose door finds no message file once its logo is drawn: the I/O error stop.
void ArrangeMissingMessage(BbsFolder& bbs) {
  bbs.Write();
  std::filesystem::remove(bbs.InBbs("kelvo.src"));
}

std::string MissingMessageLine(const BbsFolder& bbs) {
  return "lumbrack: kelvo.src: not found in " + bbs.BbsPath() + " (DOS error 2)";
}

TEST(StandardErrorTest, TheDoorsTerminalShowsTheLineBelowTheLastScreen) {
  BbsFolder bbs;
  ArrangeMissingMessage(bbs);
  testing_support::TmuxCommand door;
  door.program = {LUMBRACK_BINARY, "1"};
  door.environment = bbs.Environment();
  door.environment.push_back("PC_CONSOLE=terminal");
  door.directory = bbs.BbsPath();
  testing_support::TmuxSession terminal(door, 240, 40);  // wide enough for the line on one row
  ASSERT_EQ(terminal.WaitForEnd(kSafety), 2) << terminal.Screen();
  const std::string screen = terminal.Screen();
  const std::size_t logo = screen.find("Lumbrack 1.0b Tarnoc '97");
  const std::size_t line = screen.find(MissingMessageLine(bbs));
  ASSERT_NE(logo, std::string::npos) << screen;
  ASSERT_NE(line, std::string::npos) << screen;
  EXPECT_LT(logo, line) << "the line comes after the screen is given back\n" << screen;
}

TEST(StandardErrorTest, ADoorWithItsConsoleOnASocketSaysWhy) {
  BbsFolder bbs;
  ArrangeMissingMessage(bbs);
  testing_support::TempDir scratch;
  testing_support::DoorLaunch launch;
  launch.environment = bbs.Environment();
  launch.directory = bbs.BbsPath();
  launch.console = "socket:" + scratch / "console.sock";
  testing_support::DoorProcess door(launch);
  ASSERT_EQ(door.Wait(kSafety), 2) << door.Errors();
  EXPECT_TRUE(Holds(door.Errors(), MissingMessageLine(bbs) + "\n")) << door.Errors();
}

// inetd hands the door the caller's connection on standard input, output and error.
TEST(StandardErrorTest, NothingReachesACallerWhoseConnectionIsStandardError) {
  BbsFolder bbs;
  bbs.drop.setLocalMode(false);
  ArrangeMissingMessage(bbs);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  std::vector<std::string> environment = bbs.Environment();
  environment.push_back("PC_COM1=stdio");
  environment.push_back("PC_CONSOLE=headless");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = LUMBRACK_BINARY;
  std::string node = "1";
  char* argv[] = {binary.data(), node.data(), nullptr};
  const std::string directory = bbs.BbsPath();
  const pid_t door = fork();
  ASSERT_GE(door, 0);
  if (door == 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(ends[1], fd);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(ends[1]);
  std::string received;
  char chunk[4096];
  for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;) {
    received.append(chunk, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(door, &status, 0), door);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_TRUE(Holds(received, "Lumbrack 1.0b Tarnoc '97")) << "the caller saw the logo";
  EXPECT_FALSE(Holds(received, "lumbrack:")) << received;
}

}  // namespace
