// The machine's one event loop: the host descriptors of every line and their deadlines, waited
// on together, as an emulator's main loop serves its character devices. It belongs to the CPU's
// thread, which runs it in the program's halts (so a key that ends a halt crosses no thread)
// and, while the program keeps busy, at its instruction boundaries now and then. Sources are
// added, changed and run on that thread alone; only Wake comes from anywhere (a key, a signal,
// a test's line in memory).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <poll.h>

#include "pc/base/result.h"

namespace pc {

class EventLoop {
 public:
  // `revents` as poll gives them; 0 when the call is for the source's deadline.
  using Handler = std::function<void(short revents)>;
  static constexpr std::int64_t kNever = INT64_MAX;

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

  void SetEvents(int source, short events) { sources_[Index(source)]->events = events; }
  // The handler runs with revents 0 once `when` (on Now's clock) has come; nullopt for none.
  void SetDeadline(int source, std::optional<std::chrono::nanoseconds> when);
  // The earliest deadline of a source, kNever for none.
  std::int64_t NextDeadline() const { return earliest_; }

  // Waits until a watched event, `until` (nullopt: no limit) or a wake, then runs the handlers
  // of the sources that are ready and of those whose deadline has come. Returns whether the
  // wait was woken.
  bool RunOnce(std::optional<std::chrono::nanoseconds> until);
  // The two halves of RunOnce, for a waiter that must know when the wait itself ended.
  bool Wait(std::optional<std::chrono::nanoseconds> until);
  void Dispatch();

  // Any thread, and a signal handler (through WakeDescriptor): a wait returns at once.
  void Wake();
  int WakeDescriptor() const { return wakeFd_; }

  // The steady clock the deadlines are on.
  static std::chrono::nanoseconds Now();

 private:
  struct Source {
    int fd;
    short events;
    std::int64_t deadline = kNever;
    Handler handler;
  };
  static std::size_t Index(int source) { return static_cast<std::size_t>(source); }

  int wakeFd_ = -1;
  std::vector<std::unique_ptr<Source>> sources_;  // null where removed
  std::int64_t earliest_ = kNever;
  // The last wait's descriptors and the sources they belong to.
  std::vector<pollfd> waits_;
  std::vector<Source*> watched_;
  int ready_ = 0;
};

}  // namespace pc
