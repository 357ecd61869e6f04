// What drives the emulated PC's hardware in time: its clock, the program's instruction
// boundaries and halts, and the hardware's own events. Two kinds: a real-clock machine, whose
// devices and lines' event loop run on the CPU's thread, and a deterministic machine whose
// clock a test moves.
#pragma once

#include <chrono>

#include "pc/base/result.h"
#include "pc/hardware/device_time.h"
#include "pc/hardware/interrupt_delivery.h"
#include "pc/hardware/tick_clock.h"
#include "pc/host/event_loop.h"
#include "platform/cpu.h"
#include "platform/port_io.h"

namespace pc {

class Scheduler : public DeviceTime, public InstructionBoundaries {
 public:
  virtual TickClock& Clock() = 0;
  // The event loop the lines to callers run on; null on a deterministic machine, which has
  // only lines in memory.
  virtual EventLoop* Loop() = 0;
  // The program's IN and OUT: the bus, each access ending at an instruction boundary.
  virtual platform::PortIo& ProgramPorts() = 0;
  // The program's CPU: restoring the flag and halting end at instruction boundaries too.
  virtual platform::Cpu& ProgramCpu() = 0;

  // Takes what the scheduler needs of the host (its wake-ups), before anything else is asked of
  // it; fails when the host does not give it.
  virtual Result<void> Open() { return {}; }
  // The hardware runs with the program from Start to Stop (safe to call more than once).
  virtual void Start() {}
  virtual void Stop() {}

  // The program has ended: an instant line's transmitters empty what the program left in the
  // driver's rings, as they would have had it gone on a moment longer, before the exit chain
  // closes the ports. A paced line's wait is not made.
  virtual void Settle() {}

  // A line has news the hardware did not ask for (a test's line in memory was given bytes).
  virtual void LineNews() = 0;
  // A key went into the keyboard buffer: the keyboard's interrupt.
  virtual void KeyboardNews() = 0;
};

}  // namespace pc
