#include "pc/threaded_scheduler.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pc/dos/termination.h"
#include "pc/hardware/signals_blocked.h"

namespace pc {

ThreadedScheduler::ThreadedScheduler(ComPorts& ports, InterruptDelivery& delivery, CpuModel& cpu,
                                     PicModel& pic, KeyboardBuffer& keyboard)
    : ports_(ports),
      delivery_(delivery),
      cpu_(cpu),
      pic_(pic),
      keyboard_(keyboard),
      programWakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (programWakeFd_ < 0) {
    throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  }
  WakeOnTermination(programWakeFd_);
}

ThreadedScheduler::~ThreadedScheduler() {
  Stop();
  WakeOnTermination(-1);
  close(programWakeFd_);
}

void ThreadedScheduler::Start() {
  if (thread_.joinable()) return;
  stopping_ = false;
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
    loop_.RunOnce(ports_.NextEvent());
    if (stopping_.load()) break;
    ports_.ServiceAll();
    // The machine has one CPU: this thread runs a handler only while the program is halted,
    // waiting for an interrupt. A running program takes it at its next instruction boundary,
    // so a program the host keeps from running takes none, and its UART's receiver, full,
    // keeps the caller waiting on the line instead of overrunning the driver's ring.
    if (halted_.load()) {
      if (delivery_.DeliverPendingIfFree() > 0) WakeProgram();
    } else if (pic_.InterruptRequested()) {
      WakeProgram();
    }
  }
}

void ThreadedScheduler::WakeProgram() {
  wakeups_.fetch_add(1);
  if (halted_.load()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(programWakeFd_, &one, sizeof one);
  }
}

void ThreadedScheduler::Halt() {
  if (cpu_.HeldByCaller()) return;  // HLT with interrupts off would never end
  // What the program sent goes out before it idles, so the caller sees it at once.
  ports_.FlushAll();
  const std::uint64_t seen = wakeups_.load();
  delivery_.DeliverPending();
  halted_.store(true);
  // Either a waker sees the halt and writes the eventfd, or this sees its wake-up count.
  if (wakeups_.load() == seen && !pic_.InterruptRequested() && !keyboard_.Ready() &&
      !TerminationPending()) {
    const auto left = clock_.UntilNextTick();
    const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                        static_cast<long>(left.count() % 1000000000)};
    pollfd wake{programWakeFd_, POLLIN, 0};
    if (ppoll(&wake, 1, &wait, nullptr) > 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(programWakeFd_, &count, sizeof count);
    }
  }
  halted_.store(false);
  delivery_.DeliverPending();
}

}  // namespace pc
