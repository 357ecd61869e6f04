// SIGTERM and SIGHUP end the program the DOS way: the main line notices them at its next call
// into the machine and unwinds through the exit chain.
#pragma once

namespace pc {

// Installs the handlers (once per process).
void WatchTerminationSignals();
// The signal that arrived and was not yet acted on, or 0. Taking it clears it.
int TakeTerminationSignal();

}  // namespace pc
