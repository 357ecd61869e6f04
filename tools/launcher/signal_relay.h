// Every signal the launcher can catch, passed on to the door.
//
// The BBS knows only the launcher's process: its hang-up, its stop, an alarm or a user signal
// all reach the launcher, and each must reach the door as if the BBS had sent it there, with
// the launcher still alive to remove its folder once the door has ended. So the signals are
// blocked from the first moment and read one by one from a signalfd: nothing can end the
// launcher between two steps, a signal that comes while the door is being started waits for
// it, and none is lost.
//
// What is relayed: every signal but SIGKILL and SIGSTOP (which cannot be caught), SIGCHLD
// (the door's own news to the launcher), and any the BBS started the launcher with ignored:
// those stay ignored, in the door too, as if the BBS had started the door itself. After a
// stop from the terminal or the BBS (SIGTSTP, SIGTTIN, SIGTTOU), passed on as SIGSTOP, which
// stops the door in any process group, the launcher stops too, so the BBS sees its job stopped;
// SIGCONT, which wakes the launcher, wakes the door. SIGPIPE goes on as SIGTERM: the door
// ignores a broken pipe, which for it is a caller gone.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace launcher {

class SignalRelay {
 public:
  // Blocks the signals to relay. Throws tools::ToolError.
  SignalRelay();
  ~SignalRelay();
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;

  // In the door's process, between fork and exec: the signal mask and SIGCHLD as the launcher
  // found them. Async-signal-safe.
  void RestoreForChild() const;

  // Passes each signal that comes on to `child` until it has ended; its wait status.
  int RelayUntilEnd(pid_t child);

  // The last signal passed on, 0 when none was, and what the door was sent for it.
  int LastRelayed() const { return lastRelayed_; }
  int LastSent() const { return lastSent_; }

 private:
  sigset_t inheritedMask_{};
  struct sigaction inheritedChild_ {};
  int descriptor_ = -1;
  int lastRelayed_ = 0;
  int lastSent_ = 0;
};

}  // namespace launcher
