// A real-clock machine. The CPU's thread (the program's main line) runs everything of the
// emulated PC: the program, its interrupt handlers and the device models, which it catches up
// at its instruction boundaries and in its halts. The I/O thread waits on the one event loop for
// the lines' host descriptors and tells the CPU when a line has news. A halt waits for the
// next interrupt, key, signal or timed device event, or for the ticks the program allows.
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
  // Called by the device models, on the CPU's thread.
  void WakeAt(std::chrono::nanoseconds when) override {
    if (when.count() < nextEvent_) nextEvent_ = when.count();
  }

  void AfterPortAccess() override { Boundary(); }
  void AfterInterruptsRestored() override { Boundary(); }
  void Halt(std::uint32_t ticks) override;

  void Start() override;
  void Stop() override;
  // Any thread.
  void LineNews() override;
  void KeyboardNews() override { WakeProgram(); }

 private:
  static constexpr std::int64_t kNever = INT64_MAX;
  static constexpr unsigned long kTimerSlackNs = 1000;

  void Run();  // the I/O thread
  void WakeProgram();
  // The CPU's thread: devices caught up when a line has news or a timed event is due, then the
  // interrupts that are pending. Nothing while interrupts are off: a handler runs to its end
  // before the devices move on its account.
  void Boundary();
  void Service();

  ComPorts& ports_;
  InterruptDelivery& delivery_;
  CpuModel& cpu_;
  PicModel& pic_;
  KeyboardBuffer& keyboard_;
  RealTickClock clock_;
  EventLoop loop_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  std::atomic<bool> lineNews_{false};
  std::int64_t nextEvent_ = kNever;  // the devices' next timed event; the CPU's thread only

  // The halted program: woken by an eventfd, written only while it is halted.
  int programWakeFd_ = -1;
  std::atomic<bool> halted_{false};
  std::atomic<std::uint64_t> wakeups_{0};
};

}  // namespace pc
