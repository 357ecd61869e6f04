#include "pc/threaded_scheduler.h"

#include <sys/prctl.h>

#include <algorithm>

#include "pc/dos/termination.h"

namespace pc {
namespace {

// While the program keeps busy, its boundaries look at the lines' descriptors this often: a
// hang-up, a caller's bytes for a receiver that ran dry and room on a connection that pushed
// back are seen within it.
constexpr std::int64_t kBusyLookNs = 1000000;

}  // namespace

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
  WakeOnTermination(loop_.WakeDescriptor());
  opened_ = true;
  return {};
}

ThreadedScheduler::~ThreadedScheduler() {
  if (opened_) WakeOnTermination(-1);
}

void ThreadedScheduler::Start() {
  // A halt sleeps until the next timed device event, a character done on a paced line, and
  // the handler must have the next byte in THR within a character time (87 us at 115200 bps):
  // the kernel's default 50 us of slack on every timed sleep would eat most of that.
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
  lineNews_ = true;  // a first look at what the lines brought before the program started
}

void ThreadedScheduler::Settle() {
  // Bounded by what the driver's rings can hold: each round sends at least one byte.
  constexpr int kMostRounds = 1 << 16;
  for (int round = 0; round < kMostRounds && !cpu_.InterruptsOff(); ++round) {
    const bool moved = ports_.MoveTransmitters();
    if (!moved && !pic_.InterruptRequested()) break;
    delivery_.DeliverPending();
  }
  lookSoon_ = false;
}

void ThreadedScheduler::LineNews() {
  lineNews_.store(true, std::memory_order_release);
  WakeProgram();
}

void ThreadedScheduler::WakeProgram() {
  wakeups_.fetch_add(1);
  if (halted_.load()) loop_.Wake();
}

void ThreadedScheduler::Catchup() {
  lineNews_.store(false, std::memory_order_relaxed);
  nextDeviceEvent_ = kNever;
  ports_.ServiceAll();
  if (const auto next = ports_.NextEvent()) {
    nextDeviceEvent_ = std::min(nextDeviceEvent_, next->count());
  }
}

void ThreadedScheduler::Service() {
  const std::int64_t now = clock_.Now().count();
  if (now >= nextLoopLook_ || now >= loop_.NextDeadline()) {
    loop_.RunOnce(std::chrono::nanoseconds(0));
    nextLoopLook_ = now + kBusyLookNs;
  }
  Catchup();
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

platform::PortWindow ThreadedScheduler::Ports::Window(std::uint16_t base) {
  platform::PortWindow window = PortIo::Window(base);
  for (std::size_t i = 0; i < window.ports.size(); ++i) {
    const auto port = bus_.Direct(static_cast<std::uint16_t>(base + i));
    if (!port) return PortIo::Window(base);  // past the bus's table: through In and Out
    window.ports[i] = *port;
  }
  window.quiet = &cpu_.InterruptsOffFlag();
  window.boundary = &BoundaryAfterAccess;
  window.boundaryContext = &scheduler_;
  return window;
}

void ThreadedScheduler::Ports::BoundaryAfterAccess(void* scheduler) {
  static_cast<ThreadedScheduler*>(scheduler)->BoundaryWithInterruptsOn();
}

bool ThreadedScheduler::SomethingDue() {
  if (lineNews_.load(std::memory_order_acquire)) return true;
  const bool loopLook = boundariesToLoopLook_ == 0;
  if (loopLook) boundariesToLoopLook_ = kBoundariesBetweenLoopLooks;
  if (nextDeviceEvent_ == kNever && !loopLook) return false;
  const std::int64_t now = clock_.Now().count();
  return now >= nextDeviceEvent_ ||
         (loopLook && (now >= nextLoopLook_ || now >= loop_.NextDeadline()));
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
  Catchup();
  delivery_.DeliverPending();
  // Whatever the machine did since the last halt ended (a line's news or a timed event taken in,
  // an interrupt taken, at one of the program's boundaries or just now) may have come after the
  // program looked: it looks again first. A halt that sleeps through ticks would otherwise keep
  // a hang-up or a character waiting until its end.
  const bool unseen = due || servicedAtBoundaries_ != servicedWhenLastHalted_ ||
                      delivery_.DeliveredCount() != deliveredWhenLastHalted_;
  const std::uint64_t seen = wakeups_.load();
  halted_.store(true);
  // Either a waker sees the halt and wakes the loop, or this sees its wake-up count.
  // A halt with something to look at first returns at once, without a look at the loop.
  if (!unseen && wakeups_.load() == seen && !lineNews_.load() && !pic_.InterruptRequested() &&
      !keyboard_.Ready() && !TerminationPending()) {
    const std::int64_t now = clock_.Now().count();
    std::int64_t end = now + clock_.UntilTicksPassed(ticks).count();
    end = std::min(end, std::max(now, nextDeviceEvent_));
    loop_.Wait(std::chrono::nanoseconds(end));
    nextLoopLook_ = clock_.Now().count() + kBusyLookNs;
  }
  halted_.store(false);
  loop_.Dispatch();
  Catchup();
  quietBoundaries_ = kBoundariesBetweenTransmitterLooks;  // the next byte answers something
  delivery_.DeliverPending();
  // What came in up to here the program sees once the halt returns.
  servicedWhenLastHalted_ = servicedAtBoundaries_;
  deliveredWhenLastHalted_ = delivery_.DeliveredCount();
}

}  // namespace pc
