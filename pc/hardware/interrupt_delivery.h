// Interrupt delivery: the CPU taking an interrupt the PIC asks for.
//
// When the PIC has an unmasked request and the interrupt flag is free, the deliverer takes the
// flag (as the CPU clears IF on entry), acknowledges the PIC, runs the installed vector and gives
// the flag back (IRET). It runs on the hardware thread, and on the main line at its instruction
// boundaries: after a port access, and when restoring the flag leaves it free.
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

  // Runs every interrupt the PIC passes while the flag is free for the calling thread. Does
  // nothing when the caller holds the flag. Returns how many ran.
  int DeliverPending();
  // The same without waiting for the flag: when another thread holds it, that thread delivers
  // at its next instruction boundary, and this one goes on with the hardware.
  int DeliverPendingIfFree();

  // Interrupts whose vector had no entry. Like a BIOS's default handler, an unclaimed IRQ gets
  // its EOI, so the IRQ is not blocked for a handler installed later.
  std::uint64_t StrayCount() const { return stray_.load(); }
  std::uint64_t DeliveredCount() const { return delivered_.load(); }

 private:
  int Deliver(bool wait);

  CpuModel& cpu_;
  PicModel& pic_;
  std::atomic<std::uint64_t> stray_{0};
  std::atomic<std::uint64_t> delivered_{0};
};

// What the program's instructions leave to the machine: the boundaries where interrupts come in,
// and the halt.
class InstructionBoundaries {
 public:
  virtual ~InstructionBoundaries() = default;
  virtual void AfterPortAccess() = 0;
  virtual void AfterInterruptsRestored() = 0;
  virtual void Halt() = 0;
};

// The program's port access: every IN and OUT ends at an instruction boundary.
class DeliveringPorts final : public platform::PortIo {
 public:
  DeliveringPorts(IoBus& bus, InstructionBoundaries& boundaries)
      : bus_(bus), boundaries_(boundaries) {}
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  void IoDelay() override { bus_.IoDelay(); }

 private:
  IoBus& bus_;
  InstructionBoundaries& boundaries_;
};

// The program's CPU: restoring the flag lets pending interrupts in; a halt waits for one.
class DeliveringCpu final : public platform::Cpu {
 public:
  DeliveringCpu(CpuModel& cpu, InstructionBoundaries& boundaries)
      : cpu_(cpu), boundaries_(boundaries) {}
  bool DisableInterrupts() override { return cpu_.DisableInterrupts(); }
  void RestoreInterrupts(bool wasEnabled) override;
  void Halt() override { boundaries_.Halt(); }
  platform::InterruptVector GetVector(std::uint8_t number) override {
    return cpu_.GetVector(number);
  }
  void SetVector(std::uint8_t number, platform::InterruptVector vector) override {
    cpu_.SetVector(number, vector);
  }

 private:
  CpuModel& cpu_;
  InstructionBoundaries& boundaries_;
};

}  // namespace pc
