#include "pc/terminal/terminal_crash_guard.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

namespace pc {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGABRT, SIGILL,   SIGTRAP,
                                 SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM, SIGPROF,  SIGVTALRM,
                                 SIGXCPU, SIGXFSZ, SIGPWR,  SIGIO,   SIGSTKFLT};
constexpr std::size_t kSignalCount = std::size(kFatalSignals);

// Read by the handler, so plain data set up before the handlers go in.
struct Guard {
  int inputFd = -1;
  int outputFd = -1;
  termios saved{};
  char reset[256] = {};
  std::size_t resetLength = 0;
  struct sigaction previous[kSignalCount] = {};
};
Guard guard;
volatile std::sig_atomic_t armed = 0;

std::size_t IndexOf(int signal) {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kFatalSignals[i] == signal) return i;
  }
  return 0;
}

// Only async-signal-safe calls: tcsetattr, write, sigaction, raise.
void RestoreAndPassOn(int signal) {
  if (armed) {
    armed = 0;
    tcsetattr(guard.inputFd, TCSANOW, &guard.saved);
    std::size_t written = 0;
    while (written < guard.resetLength) {
      const ssize_t n = write(guard.outputFd, guard.reset + written, guard.resetLength - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
  }
  // The signal is blocked while this runs: raised again, it reaches the handler that was there
  // before (or the default action) as soon as this returns. A fault would also just recur.
  sigaction(signal, &guard.previous[IndexOf(signal)], nullptr);
  raise(signal);
}

}  // namespace

void ArmTerminalCrashGuard(int inputFd, int outputFd, const termios& saved,
                           std::string_view resetText) {
  DisarmTerminalCrashGuard();
  guard.inputFd = inputFd;
  guard.outputFd = outputFd;
  guard.saved = saved;
  guard.resetLength = std::min(resetText.size(), sizeof guard.reset - 1);
  std::memcpy(guard.reset, resetText.data(), guard.resetLength);

  struct sigaction action {};
  action.sa_handler = RestoreAndPassOn;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kFatalSignals[i], &action, &guard.previous[i]);
  }
  armed = 1;
}

void DisarmTerminalCrashGuard() {
  if (!armed) return;
  armed = 0;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kFatalSignals[i], &guard.previous[i], nullptr);
  }
}

}  // namespace pc
