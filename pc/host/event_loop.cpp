#include "pc/host/event_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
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
  sources_[Index(source)].reset();
}

void EventLoop::SetDeadline(int source, std::optional<nanoseconds> when) {
  Source& s = *sources_[Index(source)];
  const std::int64_t at = when ? when->count() : kNever;
  const bool wasEarliest = s.deadline == earliest_;
  s.deadline = at;
  if (at < earliest_) {
    earliest_ = at;
  } else if (wasEarliest) {
    earliest_ = kNever;
    for (const auto& other : sources_) {
      if (other) earliest_ = std::min(earliest_, other->deadline);
    }
  }
}

void EventLoop::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

bool EventLoop::Wait(std::optional<nanoseconds> until) {
  waits_.assign(1, pollfd{wakeFd_, POLLIN, 0});
  watched_.clear();
  for (const auto& source : sources_) {
    if (source && source->events != 0 && source->fd >= 0) {
      waits_.push_back(pollfd{source->fd, source->events, 0});
      watched_.push_back(source.get());
    }
  }
  const std::int64_t deadline = std::min(until ? until->count() : kNever, earliest_);
  timespec wait{};
  const timespec* timeout = nullptr;
  if (deadline != kNever) {
    const std::int64_t left = std::max<std::int64_t>(0, deadline - Now().count());
    wait.tv_sec = static_cast<time_t>(left / 1000000000);
    wait.tv_nsec = static_cast<long>(left % 1000000000);
    timeout = &wait;
  }
  ready_ = ppoll(waits_.data(), waits_.size(), timeout, nullptr);
  const bool woken = ready_ > 0 && (waits_[0].revents & POLLIN) != 0;
  if (woken) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
  }
  return woken;
}

void EventLoop::Dispatch() {
  // A handler may change any source, its own deadline included, but adds and removes none.
  for (std::size_t i = 0; ready_ > 0 && i < watched_.size(); ++i) {
    if (waits_[i + 1].revents != 0) watched_[i]->handler(waits_[i + 1].revents);
  }
  ready_ = 0;
  if (earliest_ == kNever) return;
  const std::int64_t now = Now().count();
  if (earliest_ > now) return;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    Source* source = sources_[i].get();
    if (source == nullptr || source->deadline > now) continue;
    SetDeadline(static_cast<int>(i), std::nullopt);
    source->handler(0);
  }
}

bool EventLoop::RunOnce(std::optional<nanoseconds> until) {
  const bool woken = Wait(until);
  Dispatch();
  return woken;
}

}  // namespace pc
