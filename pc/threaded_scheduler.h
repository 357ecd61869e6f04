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
#include "pc/hardware/interrupt_delivery.h"
#include "pc/hardware/io_bus.h"
#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/pic_model.h"
#include "pc/scheduler.h"

namespace pc {

class ThreadedScheduler final : public Scheduler {
 public:
  ThreadedScheduler(IoBus& bus, ComPorts& ports, InterruptDelivery& delivery, CpuModel& cpu,
                    PicModel& pic, KeyboardBuffer& keyboard);
  ~ThreadedScheduler() override;
  ThreadedScheduler(const ThreadedScheduler&) = delete;
  ThreadedScheduler& operator=(const ThreadedScheduler&) = delete;

  TickClock& Clock() override { return clock_; }
  EventLoop* Loop() override { return &loop_; }
  platform::PortIo& ProgramPorts() override { return programPorts_; }
  platform::Cpu& ProgramCpu() override { return programCpu_; }
  std::chrono::nanoseconds Now() override { return clock_.Now(); }
  // Called by the device models, on the CPU's thread.
  void WakeAt(std::chrono::nanoseconds when) override {
    if (when.count() < nextEvent_) nextEvent_ = when.count();
  }

  void AfterPortAccess() override { Boundary(); }
  void AfterInterruptsRestored() override { Boundary(); }
  void Halt(std::uint32_t ticks) override;

  Result<void> Open() override;
  void Start() override;
  void Stop() override;
  // Any thread.
  void LineNews() override;
  void KeyboardNews() override { WakeProgram(); }

 private:
  static constexpr std::int64_t kNever = INT64_MAX;
  static constexpr unsigned long kTimerSlackNs = 1000;

  // The program's IN and OUT, the boundary after each inline: the driver makes about a dozen
  // for every byte it sends, most of them in its handler, with interrupts off. An access does
  // not change the flag, so it is looked at first, and with interrupts off the access is all.
  class Ports final : public platform::PortIo {
   public:
    Ports(IoBus& bus, const CpuModel& cpu, ThreadedScheduler& scheduler)
        : bus_(bus), cpu_(cpu), scheduler_(scheduler) {}
    std::uint8_t In(std::uint16_t port) override {
      if (!cpu_.InterruptsOff()) return InAtBoundary(port);
      return bus_.In(port);
    }
    void Out(std::uint16_t port, std::uint8_t value) override {
      if (!cpu_.InterruptsOff()) return OutAtBoundary(port, value);
      bus_.Out(port, value);
    }
    void IoDelay() override {}

   private:
    // Out of line, so that the access with interrupts off is a jump to the device.
    [[gnu::noinline]] std::uint8_t InAtBoundary(std::uint16_t port);
    [[gnu::noinline]] void OutAtBoundary(std::uint16_t port, std::uint8_t value);

    IoBus& bus_;
    const CpuModel& cpu_;
    ThreadedScheduler& scheduler_;
  };

  void Run();  // the I/O thread
  void WakeProgram();
  // The CPU's thread: devices caught up when a line has news or a timed event is due, then the
  // interrupts that are pending. Nothing while interrupts are off: a handler runs to its end
  // before the devices move on its account. Mostly there is nothing to do, which is checked
  // inline.
  void Boundary() {
    if (!cpu_.InterruptsOff()) BoundaryWithInterruptsOn();
  }
  void BoundaryWithInterruptsOn() {
    // Plain loads first: mostly nothing is new, and nothing is timed while the line is idle.
    if (lineNews_.load(std::memory_order_acquire) || nextEvent_ != kNever) ServiceIfDue();
    if (pic_.InterruptRequested()) delivery_.DeliverPending();
  }
  bool SomethingDue();  // a line's news, or a device's timed event come
  void ServiceIfDue();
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
  // What the program's boundaries took in, and what had been taken in and delivered when the
  // last halt returned; the CPU's thread only.
  std::uint64_t servicedAtBoundaries_ = 0;
  std::uint64_t servicedWhenLastHalted_ = 0;
  std::uint64_t deliveredWhenLastHalted_ = 0;

  // The halted program: woken by an eventfd (made by Open), written only while it is halted.
  int programWakeFd_ = -1;
  std::atomic<bool> halted_{false};
  std::atomic<std::uint64_t> wakeups_{0};

  Ports programPorts_;
  DeliveringCpu<ThreadedScheduler> programCpu_;  // its boundaries are this machine's own
};

}  // namespace pc
