// The machine's one event loop: the host descriptors of every line and their deadlines, waited
// on together by one thread, as an emulator's main loop serves its character devices. The
// caller of RunOnce adds its own deadline (the devices' next timed event) each round.
//
// Sources are added and removed only while no thread runs the loop; their events and deadlines
// may change from any thread at any time, and a sleeping loop wakes for a change that matters.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pc/base/result.h"

namespace pc {

class EventLoop {
 public:
  // `revents` as poll gives them; 0 when the call is for the source's deadline.
  using Handler = std::function<void(short revents)>;

  EventLoop() = default;
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Makes the loop's wake-up, an eventfd; until then the loop may not run or be woken. Apart
  // from the construction so that the loop's owner reports the failure with its own.
  Result<void> Open();

  // Watches `fd` for `events` (POLLIN, POLLOUT, POLLRDHUP; 0 for none yet). Returns the source.
  int Add(int fd, short events, Handler handler);
  void Remove(int source);

  void SetEvents(int source, short events);
  // The handler runs with revents 0 once `when` (on Now's clock) has come; nullopt for none.
  void SetDeadline(int source, std::optional<std::chrono::nanoseconds> when);
  // Something outside the loop's sources is due at `when`: a loop sleeping past it wakes, so
  // that its caller can look again.
  void WakeBy(std::chrono::nanoseconds when);
  void Wake();

  // Waits for the first of: a watched event, a source's deadline, `until`, a wake; then runs the
  // handlers of every source that is ready.
  void RunOnce(std::optional<std::chrono::nanoseconds> until);

  // The steady clock the deadlines are on.
  static std::chrono::nanoseconds Now();

 private:
  static constexpr std::int64_t kNever = INT64_MAX;
  struct Source {
    int fd;
    std::atomic<short> events;
    std::atomic<std::int64_t> deadline{kNever};
    Handler handler;
  };

  void Poke(std::int64_t when);

  int wakeFd_ = -1;
  std::vector<std::unique_ptr<Source>> sources_;  // null where removed
  // When the loop sleeps until (0 while it is awake), and the earliest change asked for since
  // the last round looked: between the two, a change never goes unseen.
  std::atomic<std::int64_t> sleepingUntil_{0};
  std::atomic<std::int64_t> pokedFor_{kNever};
};

}  // namespace pc
