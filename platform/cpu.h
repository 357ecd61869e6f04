// The CPU's interrupt flag and the interrupt vector table.
#pragma once

#include <cstdint>

namespace platform {

// A vector is a far code address: the entry to run and the data it belongs to.
struct InterruptVector {
  void (*entry)(void* context) = nullptr;
  void* context = nullptr;

  friend bool operator==(const InterruptVector&, const InterruptVector&) = default;
};

class Cpu {
 public:
  virtual ~Cpu() = default;

  // CLI. Returns whether interrupts were enabled before, for RestoreInterrupts.
  virtual bool DisableInterrupts() = 0;
  // Puts the flag back as DisableInterrupts found it (PUSHF/CLI ... POPF).
  virtual void RestoreInterrupts(bool wasEnabled) = 0;

  // HLT with interrupts enabled: the CPU waits for the next interrupt, the timer's next tick at
  // the latest, as a DOS program's idle call lets it. A program calls it when it has looked and
  // found nothing to do; with interrupts disabled it returns at once.
  virtual void Halt() = 0;
  // The same wait for a program that has worked out that nothing it watches the clock for can
  // change sooner: the next interrupt, `ticks` timer ticks at the latest (at least one). On a
  // PC the program halts again after each tick it did not need; the machine may sleep through
  // them instead.
  virtual void HaltFor(std::uint32_t ticks) = 0;

  virtual InterruptVector GetVector(std::uint8_t number) = 0;
  virtual void SetVector(std::uint8_t number, InterruptVector vector) = 0;
};

// Interrupts off for the lifetime of the guard, then the flag as it was.
class InterruptsOff {
 public:
  explicit InterruptsOff(Cpu& cpu) : cpu_(cpu), wasEnabled_(cpu.DisableInterrupts()) {}
  ~InterruptsOff() { cpu_.RestoreInterrupts(wasEnabled_); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  Cpu& cpu_;
  bool wasEnabled_;
};

}  // namespace platform
