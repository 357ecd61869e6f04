// A real-clock machine. The CPU's thread (the program's main line) runs everything of the
// emulated PC: the program, its interrupt handlers, the device models, which it catches up at
// its instruction boundaries and in its halts, and the event loop of the lines' host
// descriptors. A halt waits on the loop itself, for the next interrupt, key, signal, caller's
// byte or timed device event, or for the ticks the program allows: a caller's key that ends a
// halt crosses no thread. While the program keeps busy, its boundaries look at the loop now and
// then. Other threads (the sysop's terminal, a test's line in memory) only wake the halt.
#pragma once

#include <atomic>
#include <cstdint>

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
    if (when.count() < nextDeviceEvent_) nextDeviceEvent_ = when.count();
  }

  // An unpaced byte in THR: a boundary soon moves it to the line, the next one when the
  // transmitter was quiet (the byte answers something), else within a few while the program
  // sends on.
  void LookSoon() override {
    if (lookSoon_) return;
    lookSoon_ = true;
    boundariesToTransmitterLook_ = quietBoundaries_ >= kBoundariesBetweenTransmitterLooks
                                       ? 1
                                       : kBoundariesBetweenTransmitterLooks;
  }
  void Settle() override;

  void AfterPortAccess() override { Boundary(); }
  void AfterInterruptsRestored() override { Boundary(); }
  void Halt(std::uint32_t ticks) override;

  Result<void> Open() override;
  void Start() override;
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
    // The delay takes no time here.
    std::uint8_t InThenDelay(std::uint16_t port) override { return In(port); }
    void OutThenDelay(std::uint16_t port, std::uint8_t value) override { Out(port, value); }
    // Straight to the devices' own functions, the boundary after an access while interrupts
    // are on.
    platform::PortWindow Window(std::uint16_t base) override;

   private:
    static void BoundaryAfterAccess(void* scheduler);
    // Out of line, so that the access with interrupts off is a jump to the device.
    [[gnu::noinline]] std::uint8_t InAtBoundary(std::uint16_t port);
    [[gnu::noinline]] void OutAtBoundary(std::uint16_t port, std::uint8_t value);

    IoBus& bus_;
    const CpuModel& cpu_;
    ThreadedScheduler& scheduler_;
  };

  void WakeProgram();
  // The devices caught up when a line has news or something timed is due (a device's event,
  // the loop's deadline or its look), then the interrupts that are pending. Nothing while
  // interrupts are off: a handler runs to its end before the devices move on its account.
  // Mostly there is nothing to do, which is checked inline.
  void Boundary() {
    if (!cpu_.InterruptsOff()) BoundaryWithInterruptsOn();
  }
  void BoundaryWithInterruptsOn() {
    // Not at the very next boundary: while the program sends, the driver's ring then fills a
    // little and its handler sends a run of bytes for each interrupt.
    if (lookSoon_) {
      if (--boundariesToTransmitterLook_ == 0) {
        lookSoon_ = false;
        quietBoundaries_ = 0;
        ports_.MoveTransmitters();
      }
    } else if (quietBoundaries_ < kBoundariesBetweenTransmitterLooks) {
      ++quietBoundaries_;
    }
    // The clock is read for a device's event at every boundary, for the loop's look only once
    // in so many: a busy program makes millions of boundaries a second.
    if (lineNews_.load(std::memory_order_acquire) || nextDeviceEvent_ != kNever ||
        --boundariesToLoopLook_ == 0) {
      ServiceIfDue();
    }
    if (pic_.InterruptRequested()) delivery_.DeliverPending();
  }
  bool SomethingDue();  // a line's news, or a timed event come
  void ServiceIfDue();
  // Looks at the loop once its look or a deadline of its is due, then catches the devices up.
  void Service();
  void Catchup();

  ComPorts& ports_;
  InterruptDelivery& delivery_;
  CpuModel& cpu_;
  PicModel& pic_;
  KeyboardBuffer& keyboard_;
  RealTickClock clock_;
  EventLoop loop_;

  std::atomic<bool> lineNews_{false};
  // A device asked for a look soon, which comes within so many boundaries; the CPU's thread.
  static constexpr unsigned kBoundariesBetweenTransmitterLooks = 16;
  bool lookSoon_ = false;
  unsigned boundariesToTransmitterLook_ = kBoundariesBetweenTransmitterLooks;
  unsigned quietBoundaries_ = kBoundariesBetweenTransmitterLooks;  // since the last look
  // The CPU's thread only: the devices' next timed event, and when the busy program's
  // boundaries next look at the loop (or a deadline of the loop's comes first).
  static constexpr unsigned kBoundariesBetweenLoopLooks = 64;
  std::int64_t nextDeviceEvent_ = kNever;
  std::int64_t nextLoopLook_ = kNever;
  unsigned boundariesToLoopLook_ = kBoundariesBetweenLoopLooks;
  // What the program's boundaries took in, and what had been taken in and delivered when the
  // last halt returned; the CPU's thread only.
  std::uint64_t servicedAtBoundaries_ = 0;
  std::uint64_t servicedWhenLastHalted_ = 0;
  std::uint64_t deliveredWhenLastHalted_ = 0;

  bool opened_ = false;  // the loop's wake-up made, and a signal wakes it
  // The halted program is woken through the loop; a waker writes only while it is halted.
  std::atomic<bool> halted_{false};
  std::atomic<std::uint64_t> wakeups_{0};

  Ports programPorts_;
  DeliveringCpu<ThreadedScheduler> programCpu_;  // its boundaries are this machine's own
};

}  // namespace pc
