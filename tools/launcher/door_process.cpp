#include "tools/launcher/door_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tools/tool_error.h"

namespace launcher {
namespace {

constexpr int kSignalExitBase = 128;
constexpr int kExecFailed = 127;

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Only async-signal-safe calls: this runs in the child between fork and exec. Any failure is
// told to the parent through `report` as an errno value.
[[noreturn]] void BecomeDoor(const DoorStart& start, char* const* argv, char* const* envp,
                             pid_t launcher, const SignalRelay& relay, int report) {
  relay.RestoreForChild();
  int error = 0;
  if (prctl(PR_SET_PDEATHSIG, SIGHUP) != 0) error = errno;
  // The launcher may have died before the request was in place; then there is no call.
  if (error == 0 && getppid() != launcher) _exit(kExecFailed);
  if (error == 0 && chdir(start.directory.c_str()) != 0) error = errno;
  if (error == 0) {
    execve(start.program.c_str(), argv, envp);
    error = errno;
  }
  [[maybe_unused]] const ssize_t told = write(report, &error, sizeof error);
  _exit(kExecFailed);
}

}  // namespace

int ExitCodeOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return kSignalExitBase + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

DoorEnd RunDoor(const DoorStart& start, SignalRelay& relay) {
  std::vector<std::string> argv = {start.program};
  argv.insert(argv.end(), start.arguments.begin(), start.arguments.end());
  std::vector<std::string> envp = start.environment;
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);

  // Closed by a successful exec; otherwise it carries the child's errno.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    tools::Fail(std::string("cannot start the door: ") + std::strerror(errno));
  }
  const pid_t launcher = getpid();
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    const std::string reason = std::strerror(errno);
    close(report[0]);
    close(report[1]);
    tools::Fail("cannot start the door: " + reason);
  }
  if (child == 0) {
    close(report[0]);
    BecomeDoor(start, argvPointers.data(), envpPointers.data(), launcher, relay, report[1]);
  }
  close(report[1]);
  int childError = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  DoorEnd end;
  end.waitStatus = relay.RelayUntilEnd(child);
  end.lastRelayed = relay.LastRelayed();
  end.lastSent = relay.LastSent();
  end.ran = std::chrono::steady_clock::now() - started;
  if (got == static_cast<ssize_t>(sizeof childError)) {
    tools::Fail("cannot run the door " + start.program + ": " + std::strerror(childError));
  }
  return end;
}

}  // namespace launcher
