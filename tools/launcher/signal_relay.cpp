#include "tools/launcher/signal_relay.h"

#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/tool_error.h"

namespace launcher {
namespace {

bool IsStop(int signal) {
  return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

bool InheritedIgnored(int signal) {
  struct sigaction action {};
  return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// What the door is sent for a signal that reached the launcher. The door ignores SIGPIPE (a
// broken pipe is a caller gone, seen as a lost carrier), so the one sent to the launcher, which
// would have ended it, asks the door to end. A stop goes on as SIGSTOP: started by a daemon the
// door is in an orphaned process group, where the kernel drops SIGTSTP, SIGTTIN and SIGTTOU.
int SentFor(int signal) {
  if (signal == SIGPIPE) return SIGTERM;
  if (IsStop(signal)) return SIGSTOP;
  return signal;
}

}  // namespace

SignalRelay::SignalRelay() {
  sigset_t relayed;
  sigemptyset(&relayed);
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP || InheritedIgnored(signal)) continue;
    sigaddset(&relayed, signal);  // fails harmlessly for the C library's own signals
  }
  // SIGCHLD must keep its default: ignored, it would take the door's exit status away.
  struct sigaction childDefault {};
  childDefault.sa_handler = SIG_DFL;
  sigemptyset(&childDefault.sa_mask);
  sigaction(SIGCHLD, &childDefault, &inheritedChild_);
  sigaddset(&relayed, SIGCHLD);

  if (sigprocmask(SIG_BLOCK, &relayed, &inheritedMask_) != 0) {
    tools::Fail(std::string("cannot block signals: ") + std::strerror(errno));
  }
  // The mask in force, less the signals the C library keeps for itself.
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  descriptor_ = signalfd(-1, &blocked, SFD_CLOEXEC);
  if (descriptor_ < 0) {
    const std::string reason = std::strerror(errno);
    sigprocmask(SIG_SETMASK, &inheritedMask_, nullptr);
    tools::Fail("cannot read signals: " + reason);
  }
}

SignalRelay::~SignalRelay() {
  close(descriptor_);
}

void SignalRelay::RestoreForChild() const {
  sigaction(SIGCHLD, &inheritedChild_, nullptr);
  sigprocmask(SIG_SETMASK, &inheritedMask_, nullptr);
}

int SignalRelay::RelayUntilEnd(pid_t child) {
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) {
      tools::Fail(std::string("lost the door's process: ") + std::strerror(errno));
    }
    signalfd_siginfo info{};
    const ssize_t got = read(descriptor_, &info, sizeof info);
    if (got != static_cast<ssize_t>(sizeof info)) {
      if (got < 0 && errno == EINTR) continue;
      tools::Fail(std::string("cannot read signals: ") + std::strerror(errno));
    }
    const int signal = static_cast<int>(info.ssi_signo);
    if (signal == SIGCHLD) continue;  // the loop's wait looks at the door
    // Until it is reaped the door's process number stays its own, even once it has ended.
    lastRelayed_ = signal;
    lastSent_ = SentFor(signal);
    kill(child, lastSent_);
    if (IsStop(signal)) raise(SIGSTOP);
  }
}

}  // namespace launcher
