#include "pc/threaded_scheduler.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "pc/dos/termination.h"
#include "pc/host/signals_blocked.h"

namespace pc {

ThreadedScheduler::ThreadedScheduler(IoBus& bus, ComPorts& ports, InterruptDelivery& delivery,
                                     CpuModel& cpu, PicModel& pic, KeyboardBuffer& keyboard)
    : ports_(ports),
      delivery_(delivery),
      cpu_(cpu),
      pic_(pic),
      keyboard_(keyboard),
      programPorts_(bus, cpu, *this),
      programCpu_(cpu, *this) {}

Result<void> ThreadedScheduler::Open() {
  if (auto opened = loop_.Open(); !opened) return opened;
  if (programWakeFd_ < 0) programWakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (programWakeFd_ < 0) {
    return Fail(std::string("cannot make an eventfd: ") + std::strerror(errno));
  }
  WakeOnTermination(programWakeFd_);
  return {};
}

ThreadedScheduler::~ThreadedScheduler() {
  Stop();
  if (programWakeFd_ >= 0) {
    WakeOnTermination(-1);
    close(programWakeFd_);
  }
}

void ThreadedScheduler::Start() {
  if (thread_.joinable()) return;
  // A halt sleeps until the next timed device event, a character done on a paced line, and
  // the handler must have the next byte in THR within a character time (87 us at 115200 bps):
  // the kernel's default 50 us of slack on every timed sleep would eat most of that.
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
  stopping_ = false;
  lineNews_ = true;  // a first look at what the lines brought before the program started
  const SignalsBlocked blocked;
  thread_ = std::thread([this] { Run(); });
}

void ThreadedScheduler::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  loop_.Wake();
  thread_.join();
}

void ThreadedScheduler::Run() {
  while (!stopping_.load()) {
    loop_.RunOnce(std::nullopt);
    if (stopping_.load()) break;
    LineNews();  // whatever the round brought (input, a hang-up, room to send) is the CPU's
  }
}

void ThreadedScheduler::LineNews() {
  lineNews_.store(true, std::memory_order_release);
  WakeProgram();
}

void ThreadedScheduler::WakeProgram() {
  wakeups_.fetch_add(1);
  if (halted_.load()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(programWakeFd_, &one, sizeof one);
  }
}

void ThreadedScheduler::Service() {
  lineNews_.store(false, std::memory_order_relaxed);
  nextEvent_ = kNever;
  ports_.ServiceAll();
  if (const auto next = ports_.NextEvent()) nextEvent_ = std::min(nextEvent_, next->count());
}

std::uint8_t ThreadedScheduler::Ports::InAtBoundary(std::uint16_t port) {
  const std::uint8_t value = bus_.In(port);
  scheduler_.BoundaryWithInterruptsOn();
  return value;
}

void ThreadedScheduler::Ports::OutAtBoundary(std::uint16_t port, std::uint8_t value) {
  bus_.Out(port, value);
  scheduler_.BoundaryWithInterruptsOn();
}

bool ThreadedScheduler::SomethingDue() {
  return lineNews_.load(std::memory_order_acquire) ||
         (nextEvent_ != kNever && clock_.Now().count() >= nextEvent_);
}

void ThreadedScheduler::ServiceIfDue() {
  if (SomethingDue()) {
    Service();
    ++servicedAtBoundaries_;
  }
}

void ThreadedScheduler::Halt(std::uint32_t ticks) {
  if (cpu_.InterruptsOff()) return;  // HLT with interrupts off would never end
  // What the program sent goes out before it idles, so the caller sees it at once.
  ports_.FlushAll();
  const bool due = SomethingDue();
  Service();
  delivery_.DeliverPending();
  // Whatever the machine did since the last halt ended (a line's news or a timed event taken in,
  // an interrupt taken, at one of the program's boundaries or just now) may have come after the
  // program looked: it looks again first. A halt that sleeps through ticks would otherwise keep
  // a hang-up or a character waiting until its end.
  const bool unseen = due || servicedAtBoundaries_ != servicedWhenLastHalted_ ||
                      delivery_.DeliveredCount() != deliveredWhenLastHalted_;
  const std::uint64_t seen = wakeups_.load();
  halted_.store(true);
  // Either a waker sees the halt and writes the eventfd, or this sees its wake-up count.
  if (!unseen && wakeups_.load() == seen && !lineNews_.load() && !pic_.InterruptRequested() &&
      !keyboard_.Ready() && !TerminationPending()) {
    const std::int64_t now = clock_.Now().count();
    std::int64_t left = clock_.UntilTicksPassed(ticks).count();
    if (nextEvent_ != kNever) left = std::min(left, std::max<std::int64_t>(0, nextEvent_ - now));
    const timespec wait{static_cast<time_t>(left / 1000000000),
                        static_cast<long>(left % 1000000000)};
    pollfd wake{programWakeFd_, POLLIN, 0};
    if (ppoll(&wake, 1, &wait, nullptr) > 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(programWakeFd_, &count, sizeof count);
    }
  }
  halted_.store(false);
  Service();
  delivery_.DeliverPending();
  // What came in up to here the program sees once the halt returns.
  servicedWhenLastHalted_ = servicedAtBoundaries_;
  deliveredWhenLastHalted_ = delivery_.DeliveredCount();
}

}  // namespace pc
