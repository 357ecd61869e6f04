// The serial driver on a fresh emulated PC (headless, manual clock) with UARTs on memory lines:
// the test plays the caller on each line and looks at the UART and the 8259s through the same
// bus the driver uses.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "platform/platform.h"
#include "serial/serial_driver.h"
#include "tests/support/memory_line.h"

namespace serial_test {

// The chip's name as a test name.
inline std::string VariantName(chips::uart::Variant variant) {
  return "Uart" + std::string(chips::uart::SheetOf(variant).name);
}

struct PortSetup {
  int com = 1;  // 1..8
  chips::uart::Variant uart = chips::uart::Variant::k16550A;
  bool pace = false;
  std::optional<std::uint16_t> base;
  std::optional<std::uint8_t> irq;

  PortSetup& Uart(chips::uart::Variant variant) {
    uart = variant;
    return *this;
  }
  PortSetup& Paced() {
    pace = true;
    return *this;
  }
  PortSetup& At(std::uint16_t address) {
    base = address;
    return *this;
  }
  PortSetup& Irq(std::uint8_t line) {
    irq = line;
    return *this;
  }
};
inline PortSetup Com(int n) {
  PortSetup setup;
  setup.com = n;
  return setup;
}

inline pc::MachineConfig Machine(const std::vector<PortSetup>& ports = {Com(1)}) {
  pc::MachineConfig config;
  config.console = pc::ConsoleKind::kHeadless;
  config.manualClockStart = 1000;
  for (const PortSetup& setup : ports) {
    pc::ComPortConfig& com = config.comPorts[setup.com - 1];
    com.kind = pc::LineKind::kSupplied;
    com.uart = setup.uart;
    com.pace = setup.pace;
    com.base = setup.base;
    com.irq = setup.irq;
  }
  return config;
}

// A view of the machine's memory in which every reading of the tick count lets one tick pass
// first, so that a wait on the clock ends.
class PassingTicks final : public platform::Memory {
 public:
  PassingTicks(pc::Machine& machine) : machine_(machine), memory_(machine.Platform().memory) {}
  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) override {
    return memory_.Read8(segment, offset);
  }
  std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) override {
    return memory_.Read16(segment, offset);
  }
  std::uint32_t Read32(std::uint16_t segment, std::uint16_t offset) override {
    if (segment == platform::kBiosDataSegment && offset == platform::kTickCountLow) {
      machine_.AdvanceTime(kOneTick);
    }
    return memory_.Read32(segment, offset);
  }
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
    memory_.Write8(segment, offset, value);
  }
  void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) override {
    memory_.Write16(segment, offset, value);
  }

 private:
  static constexpr std::chrono::nanoseconds kOneTick{54925494};
  pc::Machine& machine_;
  platform::Memory& memory_;
};

// A view of the machine's ports that records every access the driver makes, and the recovery
// delays between them.
class RecordingPorts final : public platform::PortIo {
 public:
  struct Access {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    bool delayBefore;  // an IoDelay came between this access and the one before
  };
  explicit RecordingPorts(platform::PortIo& ports) : ports_(ports) {}
  std::uint8_t In(std::uint16_t port) override {
    const std::uint8_t value = ports_.In(port);
    Note({false, port, value, delayed_});
    return value;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    Note({true, port, value, delayed_});
    ports_.Out(port, value);
  }
  void IoDelay() override {
    delayed_ = true;
    ports_.IoDelay();
  }
  std::uint8_t InThenDelay(std::uint16_t port) override { return InAndDelay(port); }
  void OutThenDelay(std::uint16_t port, std::uint8_t value) override { OutAndDelay(port, value); }
  std::vector<Access> accesses;

 private:
  void Note(Access access) {
    accesses.push_back(access);
    delayed_ = false;
  }
  platform::PortIo& ports_;
  bool delayed_ = true;
};

struct DriverOnMachine {
  explicit DriverOnMachine(pc::MachineConfig config = Machine(),
                           pc::ReceiveTiming timing = pc::ReceiveTiming::kInstant)
      : machine(std::move(config), pc::SupplyMemoryLines(timing)) {
    driver.StartGenericLayer();
    driver.StartUartLayer();
    driver.StartTimer();
  }

  platform::Platform& pc() { return machine.Platform(); }
  pc::MemoryLine& Line(int com) { return pc::MemoryLineOf(machine, com - 1); }
  void Deliver() { machine.DeliverInterrupts(); }

  // Opens COMn and expects it to work.
  serial::PortRecord* Open(int com, std::uint16_t inSize = 1000, std::uint16_t outSize = 1000) {
    serial::PortRecord* port = nullptr;
    driver.OpenPort(port, static_cast<std::uint8_t>(com - 1), inSize, outSize);
    EXPECT_EQ(driver.status, 0);
    EXPECT_NE(port, nullptr);
    return port;
  }

  std::uint8_t In(std::uint16_t port) { return pc().ports.In(port); }
  void Out(std::uint16_t port, std::uint8_t value) { pc().ports.Out(port, value); }
  std::uint8_t Reg(std::uint16_t base, std::uint16_t offset) {
    return In(static_cast<std::uint16_t>(base + offset));
  }
  // The divisor latch, read with DLAB and put back.
  std::uint16_t Divisor(std::uint16_t base) {
    const std::uint8_t lcr = Reg(base, 3);
    Out(static_cast<std::uint16_t>(base + 3), static_cast<std::uint8_t>(lcr | 0x80));
    const std::uint16_t divisor = static_cast<std::uint16_t>(Reg(base, 0) | Reg(base, 1) << 8);
    Out(static_cast<std::uint16_t>(base + 3), lcr);
    return divisor;
  }
  std::uint8_t MasterMask() { return In(0x21); }
  std::uint8_t SlaveMask() { return In(0xA1); }

  // Every byte the caller was sent so far, with the interrupts that send them delivered.
  std::string Sent(int com) {
    Deliver();
    return Line(com).TakeSentText();
  }
  // Everything waiting in the port's input ring, by GetChar.
  std::string Received(serial::PortRecord& port) {
    std::string text;
    while (driver.CharReady(port)) {
      std::uint8_t ch = 0;
      driver.GetChar(port, ch);
      text += static_cast<char>(ch);
    }
    return text;
  }

  pc::Machine machine;
  serial::SerialDriver driver{machine.Platform()};
};

}  // namespace serial_test
