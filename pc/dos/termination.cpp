#include "pc/dos/termination.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace pc {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Lock-free, so the handler may use them.
std::atomic<int> pendingSignal{0};
std::atomic<int> wakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Only async-signal-safe calls.
void NoteSignal(int signal) {
  // A hang-up does not take the place of a signal that ends the door and waits already.
  int waiting = 0;
  if (!pendingSignal.compare_exchange_strong(waiting, signal) && signal != SIGHUP) {
    pendingSignal.store(signal);
  }
  const int fd = wakeFd.load();
  if (fd >= 0) {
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
  return pendingSignal.exchange(0);
}

bool TerminationPending() {
  return pendingSignal.load() != 0;
}

bool HangUpPending() {
  return pendingSignal.load(std::memory_order_relaxed) == SIGHUP;
}

bool TakeHangUp() {
  int hangUp = SIGHUP;
  return pendingSignal.compare_exchange_strong(hangUp, 0);
}

void WakeOnTermination(int eventFd) {
  wakeFd.store(eventFd);
}

}  // namespace pc
