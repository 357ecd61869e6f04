// The hardware thread of a real-clock machine: it waits on every line's event descriptor and
// on a wake-up descriptor, with a timeout for the next timed event of the UARTs; then it
// catches the UARTs up, which raises their IRQs, and delivers the interrupts the PIC passes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "pc/com_ports.h"
#include "pc/hardware/interrupt_delivery.h"
#include "pc/hardware/tick_clock.h"

namespace pc {

class HardwareThread {
 public:
  // `news` is called on the thread when a line brought something or an interrupt ran, so
  // that an idle main line wakes up.
  HardwareThread(ComPorts& ports, InterruptDelivery& delivery, TickClock& clock,
                 std::function<void()> news);
  ~HardwareThread();
  HardwareThread(const HardwareThread&) = delete;
  HardwareThread& operator=(const HardwareThread&) = delete;

  void Start();
  // Stops and joins the thread; safe to call more than once.
  void Stop();

  // A timed event at `when` was added (any thread): wakes the thread if it sleeps past it.
  void TimedEvent(std::chrono::nanoseconds when);

  // Every line signals its modem-line changes on its event descriptor (a tty line polls its
  // device on a thread of its own); this look is only a safety net, kept rare so that an idle
  // machine sleeps.
  static constexpr std::chrono::milliseconds kModemPollInterval{1000};

 private:
  void Run();
  void Wake();

  ComPorts& ports_;
  InterruptDelivery& delivery_;
  TickClock& clock_;
  std::function<void()> news_;
  int wakeFd_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> eventsAdded_{false};
  std::atomic<std::int64_t> sleepUntil_{0};  // clock time, in ns
};

}  // namespace pc
