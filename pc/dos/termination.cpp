/*
 * Turns an ending signal into a number that the main line collects later with
 * TakeTerminationSignal. The handler stores the number, then writes to the eventfd, if one is set,
 * to end a wait. A second signal before the collection replaces the first.
 */
#include "pc/dos/termination.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>

namespace pc {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The handler may interrupt the main line at any point, so both variables have the type C++
// provides for that.
volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t wakeFd = -1;

// Only async-signal-safe calls.
void NoteSignal(int signal) {
  pendingSignal = signal;
  const int fd = wakeFd;
  if (fd >= 0) {
    // An eventfd takes its count as an 8-byte integer.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
  }
}

}  // namespace

void WatchTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndingSignals) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int TakeTerminationSignal() {
  const int signal = pendingSignal;
  if (signal != 0) pendingSignal = 0;
  return signal;
}

bool TerminationPending() {
  return pendingSignal != 0;
}

void WakeOnTermination(int eventFd) {
  wakeFd = eventFd;
}

}  // namespace pc
