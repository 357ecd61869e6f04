// The machine's time as a device model sees it.
#pragma once

#include <chrono>

namespace pc {

class DeviceTime {
 public:
  virtual ~DeviceTime() = default;
  // The hardware's clock: it only ever moves forward and does not wrap at midnight.
  virtual std::chrono::nanoseconds Now() = 0;
  // A device has something timed coming at `when` (a character done on the wire); a machine
  // that sleeps wakes for it. Called on the CPU's thread, within a register access or the
  // machine's look at the device: keep it short.
  virtual void WakeAt(std::chrono::nanoseconds when) = 0;
  // A device has something to do at once that the program's next instruction boundary must see
  // (an unpaced byte written to THR leaves it a moment later, its THRE rising as a new edge):
  // the machine gives it a look there. A machine that looks after every access anyway need do
  // nothing.
  virtual void LookSoon() {}
};

}  // namespace pc
