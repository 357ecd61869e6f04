// Waiting on a real line the way the machine's hardware thread does: poll its event
// descriptor, then take what Receive and Inputs have. The poll timeout only keeps a broken
// line from hanging the test run; no test depends on how long anything takes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/hardware/serial_line.h"

namespace pc::testing {

inline constexpr int kHangGuardMilliseconds = 10000;

struct LineView {
  std::vector<std::uint8_t> received;
  ModemInputs inputs;
};

// Waits until `done` holds for what the line has delivered so far.
inline bool WaitOnLine(SerialLine& line, LineView& view,
                       const std::function<bool(const LineView&)>& done) {
  for (;;) {
    line.Receive(view.received);
    view.inputs = line.Inputs();
    if (done(view)) return true;
    pollfd wait{line.EventDescriptor(), POLLIN, 0};
    if (poll(&wait, 1, kHangGuardMilliseconds) <= 0) return false;
  }
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Reads from a host descriptor until `count` bytes or the end of the stream.
inline std::vector<std::uint8_t> ReadFromPeer(int fd, std::size_t count) {
  std::vector<std::uint8_t> got;
  std::vector<std::uint8_t> chunk(65536);
  while (got.size() < count) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, kHangGuardMilliseconds) <= 0) break;
    const ssize_t n = read(fd, chunk.data(), std::min(chunk.size(), count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), chunk.begin(), chunk.begin() + n);
  }
  return got;
}

inline void WriteToPeer(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    ASSERT_GT(n, 0);
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace pc::testing
