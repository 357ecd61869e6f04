// A deterministic machine: no thread beside the program's, a clock that moves only when the test
// (or the program's own port accesses) move it, and interrupts delivered at the program's
// instruction boundaries and when the test asks.
#pragma once

#include "pc/com_ports.h"
#include "pc/scheduler.h"

namespace pc {

class ManualScheduler final : public Scheduler {
 public:
  // An ISA bus I/O cycle takes about a microsecond: a program polling a register with
  // interrupts off (for THRE on a paced line) sees time pass, and its wait ends.
  static constexpr std::chrono::nanoseconds kPortAccessTime{1000};

  ManualScheduler(std::uint32_t startTicks, IoBus& bus, CpuModel& cpu, ComPorts& ports,
                  InterruptDelivery& delivery)
      : clock_(startTicks),
        ports_(ports),
        delivery_(delivery),
        programPorts_(bus, *this),
        programCpu_(cpu, *this) {}

  TickClock& Clock() override { return clock_; }
  ManualClock& Manual() { return clock_; }
  EventLoop* Loop() override { return nullptr; }
  platform::PortIo& ProgramPorts() override { return programPorts_; }
  platform::Cpu& ProgramCpu() override { return programCpu_; }
  std::chrono::nanoseconds Now() override { return clock_.Now(); }
  void WakeAt(std::chrono::nanoseconds) override {}  // the test moves time event by event

  void AfterPortAccess() override {
    clock_.AdvanceTime(kPortAccessTime);
    delivery_.DeliverPending();
  }
  void AfterInterruptsRestored() override { delivery_.DeliverPending(); }
  // Nothing to wait for: the lines' news and the interrupts pending now come in.
  void Halt(std::uint32_t) override { DeliverInterrupts(); }

  void LineNews() override {}
  void KeyboardNews() override {}

  // Takes in the lines' news and the UARTs' timed events up to now and delivers what is
  // pending, until nothing more comes (an instant line refills a drained receiver).
  void DeliverInterrupts();
  // Moves the clock on by `time`, event by event, delivering each interrupt when it comes.
  void AdvanceTime(std::chrono::nanoseconds time);

 private:
  ManualClock clock_;
  ComPorts& ports_;
  InterruptDelivery& delivery_;
  DeliveringPorts programPorts_;
  DeliveringCpu<> programCpu_;
};

}  // namespace pc
