/*
 * Queued bytes leave through a non-blocking descriptor: Flush writes until the terminal takes no
 * more, and FlushWithin repeats it with a poll between tries until a deadline.
 */
#include "pc/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pc {

TerminalOutput::TerminalOutput(int fd) {
  // A description of its own: O_NONBLOCK set on the shared one would reach the shell too.
  fd_ = open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
             O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // If both opens fail, fd_ stays negative and Flush returns true only while nothing waits.
  if (fd_ < 0) {
    char name[256];
    if (ttyname_r(fd, name, sizeof name) == 0) {
      fd_ = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
  }
}

TerminalOutput::~TerminalOutput() {
  if (fd_ >= 0) close(fd_);
}

bool TerminalOutput::Flush() {
  while (!Empty() && fd_ >= 0) {
    const ssize_t written = write(fd_, waiting_.data() + sent_, waiting_.size() - sent_);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      gone_ = true;
      Drop();
      break;
    }
    if (written <= 0) break;  // full for now
    // A short write only moves the offset: with 100 bytes waiting and 60 taken, the next write
    // sends the 40 from offset 60.
    sent_ += static_cast<std::size_t>(written);
  }
  if (Empty()) {
    waiting_.clear();
    sent_ = 0;
    return true;
  }
  return false;
}

bool TerminalOutput::FlushWithin(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!Flush() && fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd_, POLLOUT, 0};
    // A signal only causes another round; the fixed deadline keeps interruptions from stretching
    // the wait.
    if (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      gone_ = true;
      // The emptied queue makes the next Flush return true, which ends the loop.
      Drop();
    }
  }
  return Empty();
}

void TerminalOutput::Drop() {
  waiting_.clear();
  sent_ = 0;
}

}  // namespace pc
