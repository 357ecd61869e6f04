// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the program the DOS way: the main line notices them at
// its next call into the machine and unwinds through the exit chain. SIGPIPE is ignored: a
// caller who went away shows as a lost carrier, not as the end of the program.
//
// SIGHUP says that the caller's line hung up: where a caller is answered on a COM port, the
// machine takes it (TakeHangUp) and drops that port's carrier instead, and the program ends the
// call as it ends any hang-up.
#pragma once

namespace pc {

// Installs the handlers (once per process).
void WatchTerminationSignals();
// The signal that arrived and was not yet acted on, or 0. Taking it clears it.
int TakeTerminationSignal();
// Whether one waits, without taking it.
bool TerminationPending();
// Whether the signal waiting is SIGHUP.
bool HangUpPending();
// True, once, when the signal waiting is SIGHUP: it is taken, as the machine's hang-up.
bool TakeHangUp();
// An eventfd the handler writes to when a signal comes, so a halted program wakes for it; -1
// for none.
void WakeOnTermination(int eventFd);

}  // namespace pc
