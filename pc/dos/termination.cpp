#include "pc/dos/termination.h"

#include <csignal>

namespace pc {
namespace {

volatile std::sig_atomic_t pendingSignal = 0;

void NoteSignal(int signal) {
  pendingSignal = signal;
}

}  // namespace

void WatchTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int TakeTerminationSignal() {
  const int signal = pendingSignal;
  if (signal != 0) pendingSignal = 0;
  return signal;
}

}  // namespace pc
