// The CPU's interrupt flag and vector table.
//
// The machine has one CPU, and everything that runs on it, the program's main line and the
// interrupt handlers it takes, runs on one host thread: the flag is plain state, set by CLI and
// put back as it was found, and a nested disable takes nothing.
#pragma once

#include <array>

#include "platform/cpu.h"

namespace pc {

class CpuModel final : public platform::Cpu {
 public:
  // Inline: the driver takes the flag around every byte it queues.
  bool DisableInterrupts() override {
    if (off_) return false;
    off_ = true;
    return true;
  }
  void RestoreInterrupts(bool wasEnabled) override {
    if (wasEnabled) off_ = false;
  }
  // The bare CPU has nothing to wait for; the machine's scheduler does the waiting.
  void Halt() override {}
  void HaltFor(std::uint32_t) override {}
  platform::InterruptVector GetVector(std::uint8_t number) override { return vectors_[number]; }
  void SetVector(std::uint8_t number, platform::InterruptVector vector) override {
    vectors_[number] = vector;
  }

  // Whether interrupts are off (the flag taken by CLI or by an interrupt's entry). The flag
  // itself, for a port window: an access with interrupts off needs nothing after it.
  bool InterruptsOff() const { return off_; }
  const bool& InterruptsOffFlag() const { return off_; }

 private:
  bool off_ = false;
  std::array<platform::InterruptVector, 256> vectors_{};
};

}  // namespace pc
