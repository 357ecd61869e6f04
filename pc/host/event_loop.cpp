#include "pc/host/event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>

namespace pc {

using std::chrono::nanoseconds;

Result<void> EventLoop::Open() {
  if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return Fail(std::string("cannot make an eventfd: ") + std::strerror(errno));
  return {};
}

EventLoop::~EventLoop() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

nanoseconds EventLoop::Now() {
  return std::chrono::duration_cast<nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

int EventLoop::Add(int fd, short events, Handler handler) {
  auto source = std::make_unique<Source>();
  source->fd = fd;
  source->events = events;
  source->handler = std::move(handler);
  sources_.push_back(std::move(source));
  return static_cast<int>(sources_.size() - 1);
}

void EventLoop::Remove(int source) {
  sources_[static_cast<std::size_t>(source)].reset();
}

void EventLoop::SetEvents(int source, short events) {
  Source& s = *sources_[static_cast<std::size_t>(source)];
  if (s.events.exchange(events) != events) Poke(0);
}

void EventLoop::SetDeadline(int source, std::optional<nanoseconds> when) {
  Source& s = *sources_[static_cast<std::size_t>(source)];
  const std::int64_t at = when ? when->count() : kNever;
  if (s.deadline.exchange(at) != at && at != kNever) Poke(at);
}

void EventLoop::WakeBy(nanoseconds when) {
  Poke(when.count());
}

void EventLoop::Poke(std::int64_t when) {
  std::int64_t earliest = pokedFor_.load();
  while (when < earliest && !pokedFor_.compare_exchange_weak(earliest, when)) {
  }
  const std::int64_t sleeping = sleepingUntil_.load();
  if (sleeping != 0 && when < sleeping) Wake();
}

void EventLoop::Wake() {
  assert(wakeFd_ >= 0 && "the loop is opened before it is woken");
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void EventLoop::RunOnce(std::optional<nanoseconds> until) {
  assert(wakeFd_ >= 0 && "the loop is opened before it runs");
  std::vector<pollfd> waits{pollfd{wakeFd_, POLLIN, 0}};
  std::vector<Source*> watched;
  std::int64_t deadline = until ? until->count() : kNever;
  for (const auto& source : sources_) {
    if (!source) continue;
    deadline = std::min(deadline, source->deadline.load());
    const short events = source->events.load();
    if (events != 0 && source->fd >= 0) {
      waits.push_back(pollfd{source->fd, events, 0});
      watched.push_back(source.get());
    }
  }
  // Published before the pokes are looked at: a change asked for from now on wakes the sleep,
  // and one asked for before (also before this round began, when `until` was worked out) is
  // seen here, and the round returns at once for its caller to look again.
  sleepingUntil_.store(deadline == 0 ? 1 : deadline);
  if (pokedFor_.exchange(kNever) < deadline) deadline = 0;

  const std::int64_t now = Now().count();
  timespec wait{};
  const timespec* timeout = nullptr;
  if (deadline != kNever) {
    const std::int64_t left = std::max<std::int64_t>(0, deadline - now);
    wait.tv_sec = static_cast<time_t>(left / 1000000000);
    wait.tv_nsec = static_cast<long>(left % 1000000000);
    timeout = &wait;
  }
  const int ready = ppoll(waits.data(), waits.size(), timeout, nullptr);
  sleepingUntil_.store(0);
  if (ready > 0 && (waits[0].revents & POLLIN)) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
  }

  for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i) {
    if (waits[i + 1].revents != 0) watched[i]->handler(waits[i + 1].revents);
  }
  const std::int64_t after = Now().count();
  for (const auto& source : sources_) {
    if (!source) continue;
    std::int64_t due = source->deadline.load();
    if (due <= after && source->deadline.compare_exchange_strong(due, kNever)) source->handler(0);
  }
}

}  // namespace pc
