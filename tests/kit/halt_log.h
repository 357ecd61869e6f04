// The CPU under a kit, with every halt the kit asks for noted: how many ticks it let the
// machine sleep through (1 for a plain halt).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu.h"

namespace testing_support {

class HaltLog final : public platform::Cpu {
 public:
  explicit HaltLog(platform::Cpu& cpu) : cpu_(cpu) {}

  bool DisableInterrupts() override { return cpu_.DisableInterrupts(); }
  void RestoreInterrupts(bool wasEnabled) override { cpu_.RestoreInterrupts(wasEnabled); }
  void Halt() override {
    ticks.push_back(1);
    cpu_.Halt();
  }
  void HaltFor(std::uint32_t count) override {
    ticks.push_back(count);
    cpu_.HaltFor(count);
  }
  platform::InterruptVector GetVector(std::uint8_t number) override {
    return cpu_.GetVector(number);
  }
  void SetVector(std::uint8_t number, platform::InterruptVector vector) override {
    cpu_.SetVector(number, vector);
  }

  std::vector<std::uint32_t> ticks;

 private:
  platform::Cpu& cpu_;
};

}  // namespace testing_support
