// Interrupt delivery: the CPU taking an interrupt the PIC asks for.
//
// When the PIC has an unmasked request and interrupts are on, the deliverer clears the flag (as
// the CPU clears IF on entry), acknowledges the PIC, runs the installed vector and puts the flag
// back (IRET). It runs on the CPU's thread at the program's instruction boundaries: after a port
// access, when restoring the flag turns interrupts on, and in a halt.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/hardware/cpu_model.h"
#include "pc/hardware/io_bus.h"
#include "pc/hardware/pic_model.h"
#include "platform/cpu.h"
#include "platform/port_io.h"

namespace pc {

class InterruptDelivery {
 public:
  InterruptDelivery(CpuModel& cpu, PicModel& pic) : cpu_(cpu), pic_(pic) {}

  // Runs every interrupt the PIC passes while interrupts are on. Returns how many ran.
  int DeliverPending();

  // Interrupts whose vector had no entry. Like a BIOS's default handler, an unclaimed IRQ gets
  // its EOI, so the IRQ is not blocked for a handler installed later.
  std::uint64_t StrayCount() const { return stray_.load(); }
  std::uint64_t DeliveredCount() const { return delivered_.load(); }

 private:
  CpuModel& cpu_;
  PicModel& pic_;
  std::atomic<std::uint64_t> stray_{0};  // read by tests from their own thread
  std::atomic<std::uint64_t> delivered_{0};
};

// What the program's instructions leave to the machine: the boundaries where interrupts come in,
// and the halt.
class InstructionBoundaries {
 public:
  virtual ~InstructionBoundaries() = default;
  virtual void AfterPortAccess() = 0;
  virtual void AfterInterruptsRestored() = 0;
  // A halt of `ticks` timer ticks at the most, ended sooner by anything the program may be
  // waiting for.
  virtual void Halt(std::uint32_t ticks) = 0;
};

// The program's port access: every IN and OUT ends at an instruction boundary.
class DeliveringPorts final : public platform::PortIo {
 public:
  DeliveringPorts(IoBus& bus, InstructionBoundaries& boundaries)
      : bus_(bus), boundaries_(boundaries) {}
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  void IoDelay() override { bus_.IoDelay(); }
  std::uint8_t InThenDelay(std::uint16_t port) override { return InAndDelay(port); }
  void OutThenDelay(std::uint16_t port, std::uint8_t value) override { OutAndDelay(port, value); }

 private:
  IoBus& bus_;
  InstructionBoundaries& boundaries_;
};

// The program's CPU: restoring the flag lets pending interrupts in; a halt waits for one. A
// machine that is its own boundaries' final class gives itself, so the calls are direct.
template <class Boundaries = InstructionBoundaries>
class DeliveringCpu final : public platform::Cpu {
 public:
  DeliveringCpu(CpuModel& cpu, Boundaries& boundaries) : cpu_(cpu), boundaries_(boundaries) {}
  bool DisableInterrupts() override { return cpu_.DisableInterrupts(); }
  void RestoreInterrupts(bool wasEnabled) override {
    cpu_.RestoreInterrupts(wasEnabled);
    // Still off (a nested section's end): nothing can come in at this boundary.
    if (!cpu_.InterruptsOff()) boundaries_.AfterInterruptsRestored();
  }
  void Halt() override { boundaries_.Halt(1); }
  void HaltFor(std::uint32_t ticks) override { boundaries_.Halt(ticks); }
  platform::InterruptVector GetVector(std::uint8_t number) override {
    return cpu_.GetVector(number);
  }
  void SetVector(std::uint8_t number, platform::InterruptVector vector) override {
    cpu_.SetVector(number, vector);
  }

 private:
  CpuModel& cpu_;
  Boundaries& boundaries_;
};

}  // namespace pc
