// A write into a pipe or FIFO whose reader, a door the test started, may already have ended.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

namespace testing_support {

// Writes the bytes once, as write(2) does. A reader that has gone makes it fail with EPIPE
// (left in errno) instead of the SIGPIPE ending the whole test program: the signal is blocked
// for this thread only, during the write, and the one the write raised is taken back.
inline ssize_t WriteToPipe(int fd, std::string_view bytes) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t wrote = write(fd, bytes.data(), bytes.size());
  const int error = errno;
  if (wrote < 0 && error == EPIPE) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return wrote;
}

}  // namespace testing_support
