// A real-clock machine: the hardware thread waits on the one event loop for the lines' news and
// the UARTs' timed events, catches the UARTs up, and runs the interrupts the PIC passes while
// the program is halted; the program's halt waits for an interrupt, a key, a signal or the next
// tick, and a running program takes its interrupts at its own instruction boundaries.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "pc/com_ports.h"
#include "pc/hardware/cpu_model.h"
#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/pic_model.h"
#include "pc/scheduler.h"

namespace pc {

class ThreadedScheduler final : public Scheduler {
 public:
  ThreadedScheduler(ComPorts& ports, InterruptDelivery& delivery, CpuModel& cpu, PicModel& pic,
                    KeyboardBuffer& keyboard);
  ~ThreadedScheduler() override;
  ThreadedScheduler(const ThreadedScheduler&) = delete;
  ThreadedScheduler& operator=(const ThreadedScheduler&) = delete;

  TickClock& Clock() override { return clock_; }
  EventLoop* Loop() override { return &loop_; }
  std::chrono::nanoseconds Now() override { return clock_.Now(); }
  void WakeAt(std::chrono::nanoseconds when) override { loop_.WakeBy(when); }

  void AfterPortAccess() override { delivery_.DeliverPending(); }
  void AfterInterruptsRestored() override { delivery_.DeliverPending(); }
  void Halt() override;

  void Start() override;
  void Stop() override;
  void LineNews() override { loop_.Wake(); }
  void KeyboardNews() override { WakeProgram(); }

 private:
  void Run();
  void WakeProgram();

  ComPorts& ports_;
  InterruptDelivery& delivery_;
  CpuModel& cpu_;
  PicModel& pic_;
  KeyboardBuffer& keyboard_;
  RealTickClock clock_;
  EventLoop loop_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  // The halted program: woken by an eventfd, written only while it is halted.
  int programWakeFd_ = -1;
  std::atomic<bool> halted_{false};
  std::atomic<std::uint64_t> wakeups_{0};
};

}  // namespace pc
