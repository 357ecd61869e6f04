// Blocks every signal on the calling thread for the guard's life. A thread started meanwhile
// inherits the mask and never takes a signal: signals belong to the program's main line, whose
// waits they end.
#pragma once

#include <pthread.h>

#include <csignal>

namespace pc {

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace pc
