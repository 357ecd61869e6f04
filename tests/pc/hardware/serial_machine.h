// A deterministic machine (manual clock, headless) with a UART on COM1 behind a memory line,
// driven through the program's port bus as a driver would.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

#include "pc/hardware/pic_model.h"
#include "pc/hardware/uart_model.h"
#include "pc/machine.h"
#include "tests/support/memory_line.h"

namespace pc::testing {

inline constexpr std::uint16_t kCom1 = 0x3F8;
inline constexpr std::uint8_t kCom1Vector = 0x0C;  // IRQ 4
inline constexpr std::uint8_t kIrq4Bit = 0x10;

struct SerialOptions {
  chips::uart::Variant variant = chips::uart::Variant::k16550A;
  bool pace = false;
  ReceiveTiming timing = ReceiveTiming::kInstant;
};

inline MachineConfig SerialConfig(SerialOptions options) {
  MachineConfig config;
  config.manualClockStart = 0;
  config.comPorts[0].kind = LineKind::kSupplied;
  config.comPorts[0].uart = options.variant;
  config.comPorts[0].pace = options.pace;
  return config;
}

struct SerialMachine {
  explicit SerialMachine(SerialOptions options = {})
      : machine(SerialConfig(options), SupplyMemoryLines(options.timing)) {}
  explicit SerialMachine(MachineConfig config) : machine(std::move(config), SupplyMemoryLines()) {}

  platform::Platform& pc() { return machine.Platform(); }
  MemoryLine& line() { return MemoryLineOf(machine, 0); }

  std::uint8_t In(uart::Register reg) {
    return pc().ports.In(static_cast<std::uint16_t>(kCom1 + reg.offset));
  }
  void Out(uart::Register reg, std::uint8_t value) {
    pc().ports.Out(static_cast<std::uint16_t>(kCom1 + reg.offset), value);
  }

  // The master 8259's registers as OCW3 selects them.
  std::uint8_t Irr() {
    pc().ports.Out(chips::pic::kMasterCommand, 0x0A);
    return pc().ports.In(chips::pic::kMasterCommand);
  }
  std::uint8_t Isr() {
    pc().ports.Out(chips::pic::kMasterCommand, 0x0B);
    return pc().ports.In(chips::pic::kMasterCommand);
  }
  void UnmaskIrq4() {
    const std::uint8_t mask = pc().ports.In(chips::pic::kMasterData);
    pc().ports.Out(chips::pic::kMasterData, static_cast<std::uint8_t>(mask & ~kIrq4Bit));
  }
  void Eoi() { pc().ports.Out(chips::pic::kMasterCommand, 0x20); }

  std::chrono::nanoseconds CharacterTime() { return machine.Uart(0)->CharacterTime(); }
  void CharacterTimes(int count) { machine.AdvanceTime(count * CharacterTime()); }
  // The machine's time; every port access moves it on a little, as on a real bus.
  std::chrono::nanoseconds Now() { return machine.Clock().Now(); }
  void AdvanceTo(std::chrono::nanoseconds when) {
    if (when > Now()) machine.AdvanceTime(when - Now());
  }
  // Lets the caller's bytes onto the wire and delivers what is pending, no time passing.
  void Settle() { machine.DeliverInterrupts(); }

  Machine machine;
};

}  // namespace pc::testing
