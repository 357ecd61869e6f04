// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the program the DOS way: the main line notices them at
// its next call into the machine and unwinds through the exit chain. SIGPIPE is ignored: a
// caller who went away shows as a lost carrier, not as the end of the program.
#pragma once

namespace pc {

// Installs the handlers (once per process).
void WatchTerminationSignals();
// The signal that arrived and was not yet acted on, or 0. Taking it clears it.
int TakeTerminationSignal();
// Whether one waits, without taking it.
bool TerminationPending();
// An eventfd the handler writes to when a signal comes, so a halted program wakes for it; -1
// for none.
void WakeOnTermination(int eventFd);

}  // namespace pc
