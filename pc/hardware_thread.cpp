/*
 * Runs a background thread that services the COM ports, delivers pending interrupts and calls the
 * news callback if either did something. Between passes it sleeps in ppoll until a descriptor is
 * readable, the next timed event is due or the poll interval ends. Other threads cut that sleep
 * short through an eventfd.
 */
#include "pc/hardware_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace pc {

using std::chrono::nanoseconds;

HardwareThread::HardwareThread(ComPorts& ports, InterruptDelivery& delivery, TickClock& clock,
                               std::function<void()> news)
    : ports_(ports),
      delivery_(delivery),
      clock_(clock),
      news_(std::move(news)),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeFd_ < 0) throw std::runtime_error("hardware thread: no eventfd");
}

HardwareThread::~HardwareThread() {
  // The thread polls and reads wakeFd_, so it must be joined before the descriptor closes.
  Stop();
  close(wakeFd_);
}

void HardwareThread::Start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void HardwareThread::Stop() {
  if (!thread_.joinable()) return;
  // Set before the wake, so the woken loop finds it; a wake sent while the thread is busy stays in
  // the eventfd and ends the next ppoll at once.
  stopping_ = true;
  Wake();
  thread_.join();
}

void HardwareThread::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void HardwareThread::TimedEvent(nanoseconds when) {
  // Either the thread sees the flag before it sleeps, or this sees the deadline it sleeps to.
  eventsAdded_.store(true);
  if (when.count() < sleepUntil_.load()) Wake();
}

void HardwareThread::Run() {
  std::vector<pollfd> fds;
  fds.push_back({wakeFd_, POLLIN, 0});
  for (int fd : ports_.EventDescriptors()) fds.push_back({fd, POLLIN, 0});

  while (!stopping_.load()) {
    sleepUntil_.store(0);  // awake: nobody needs to wake this thread
    eventsAdded_.store(false);
    const bool changed = ports_.ServiceAll();
    const bool delivered = delivery_.DeliverPendingIfFree() > 0;
    if ((changed || delivered) && news_) news_();

    const nanoseconds now = clock_.Now();
    nanoseconds timeout = kModemPollInterval;
    if (const auto next = ports_.NextEvent()) {
      // An event 3 ms ahead shortens a longer interval to 3 ms; an overdue one gives 0, not a
      // negative timeout.
      timeout = std::min(timeout, std::max(nanoseconds(0), *next - now));
    }
    sleepUntil_.store((now + timeout).count());
    if (eventsAdded_.load()) continue;  // something was added meanwhile: look again

    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>((timeout - seconds).count())};
    if (ppoll(fds.data(), fds.size(), &wait, nullptr) > 0 && (fds[0].revents & POLLIN)) {
      // One read resets the counter, however many wakes had added up.
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    }
  }
}

}  // namespace pc
