// A real line under test, with the event loop it runs on served by the test's own thread, as
// the machine's CPU thread serves it. The waits only keep a broken line from hanging the test
// run; no test depends on how long anything takes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pc/hardware/serial_line.h"
#include "pc/host/event_loop.h"
#include "pc/lines/line_factory.h"
#include "pc/lines/stream_line.h"

namespace pc::testing {

// How long a wait for the line may take before the test calls it a hang: generous, so that only
// a run that never gets there fails, however slow the machine or the sanitizer.
inline constexpr int kHangGuardMilliseconds = 60000;
inline constexpr auto kHangGuard = std::chrono::milliseconds(kHangGuardMilliseconds);

struct LineView {
  std::vector<std::uint8_t> received;
  std::vector<LineCharacter> characters;  // the same, with what went wrong with each
  ModemInputs inputs;
};

class LineRig {
 public:
  LineRig() { EXPECT_TRUE(loop_.Open()); }
  ~LineRig() = default;
  LineRig(const LineRig&) = delete;
  LineRig& operator=(const LineRig&) = delete;

  LineHost Host() {
    return {loop_, [this] { return stopWaiting_.load(); }};
  }
  EventLoop& Loop() { return loop_; }

  // Takes over a line opened on Host(); the waits below serve its loop.
  void Start(std::unique_ptr<SerialLine> line) { line_ = std::move(line); }
  SerialLine& Line() { return *line_; }

  // One round of the loop, waiting a moment at most.
  void Serve() { loop_.RunOnce(EventLoop::Now() + std::chrono::milliseconds(1)); }

  void Finish() { line_->Finish(); }
  // Stops, finishes and drops the line.
  void End() {
    if (!line_) return;
    Finish();
    line_.reset();
  }
  void StopWaiting() { stopWaiting_ = true; }

  // Takes what the line delivers until `done` holds for what came so far.
  bool WaitFor(LineView& view, const std::function<bool(const LineView&)>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
      while (const auto arrival = line_->Receive()) {
        if (!arrival->hasCharacter) continue;
        view.received.push_back(arrival->character.byte);
        view.characters.push_back(arrival->character);
      }
      view.inputs = line_->Inputs();
      if (done(view)) return true;
      if (std::chrono::steady_clock::now() > giveUp) return false;
      Serve();
    }
  }

  // Sends every byte, one at a time as a UART does, waiting while the line has no room;
  // false when the line never had room again.
  bool SendAll(std::span<const std::uint8_t> bytes) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    for (const std::uint8_t byte : bytes) {
      while (!line_->CanSend()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        Serve();
      }
      line_->Send(byte);
    }
    line_->Flush();
    return true;
  }

 private:
  EventLoop loop_;
  std::unique_ptr<SerialLine> line_;
  std::atomic<bool> stopWaiting_{false};
};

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
