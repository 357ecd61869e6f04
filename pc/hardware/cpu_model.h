// The CPU's interrupt flag and vector table.
//
// The flag is a lock: disabling interrupts takes it, restoring the flag gives it back, and a
// nested disable by the holder takes nothing. The hardware thread takes the same lock to run an
// interrupt handler, so a handler never runs while the main line has interrupts off.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/cpu.h"

namespace pc {

class CpuModel final : public platform::Cpu {
 public:
  bool DisableInterrupts() override;
  void RestoreInterrupts(bool wasEnabled) override;
  // The bare CPU has nothing to wait for; the machine's scheduler does the waiting.
  void Halt() override {}
  platform::InterruptVector GetVector(std::uint8_t number) override;
  void SetVector(std::uint8_t number, platform::InterruptVector vector) override;

  // Takes the flag only if it is free now (for the hardware thread, which must not wait for
  // it: whoever frees the flag delivers what is pending). True when taken.
  bool TryDisableInterrupts();

  // Whether the calling thread holds the flag (interrupts off for it).
  bool HeldByCaller() const;

 private:
  std::mutex flag_;
  std::atomic<std::thread::id> holder_{};
  std::mutex vectorsMutex_;
  std::array<platform::InterruptVector, 256> vectors_{};
};

}  // namespace pc
