// A caller who sends as fast as the loopback connection takes bytes, on a thread of its own, so
// the test or benchmark can read, watch the door or end the call meanwhile: the same piece of
// bytes over and over until stopped.
//
// Header-only, so the benchmarks flood the door the same way as the tests.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>
#include <thread>

namespace testing_support {

class CallerFlood {
 public:
  // `piece` repeated to about 16 KiB makes each send.
  CallerFlood(int socket, const std::string& piece) : socket_(socket) {
    std::string burst;
    while (burst.size() < kBurst) burst += piece;
    sender_ = std::thread([this, burst] { Send(burst); });
  }
  ~CallerFlood() { Stop(); }
  CallerFlood(const CallerFlood&) = delete;
  CallerFlood& operator=(const CallerFlood&) = delete;

  void Stop() {
    stopping_ = true;
    if (sender_.joinable()) sender_.join();
  }
  std::size_t BytesSent() const { return sent_.load(); }

 private:
  static constexpr std::size_t kBurst = 16384;

  void Send(const std::string& burst) {
    std::size_t offset = 0;  // where the last, partly taken burst stopped
    while (!stopping_.load()) {
      pollfd writable{socket_, POLLOUT, 0};
      if (poll(&writable, 1, 10) <= 0) continue;
      const ssize_t n =
          send(socket_, burst.data() + offset, burst.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
      if (n <= 0) continue;
      sent_ += static_cast<std::size_t>(n);
      offset = (offset + static_cast<std::size_t>(n)) % burst.size();
    }
  }

  int socket_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread sender_;
};

}  // namespace testing_support
