// The I/O port bus: each port range belongs to one device model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/port_io.h"

namespace pc {

class IoDevice;

// How the bus reads and writes one port of a device: plain functions, so that a device can
// give each of its registers its own, and an access is one call with no dispatch inside. They
// take the device as the IoDevice* it was mapped as, in a void*: a driver's port window calls
// them straight.
struct PortAccess {
  platform::PortIn read;
  platform::PortOut write;
};

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t Read(std::uint16_t port) = 0;
  virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
  // The functions for `port`, asked once when the device is mapped: Read and Write by default.
  virtual PortAccess AccessFor(std::uint16_t port);
};

class IoBus final : public platform::PortIo {
 public:
  IoBus();

  // Ports first .. first + count - 1 go to the device; later maps win over earlier ones.
  void Map(std::uint16_t first, std::uint16_t count, IoDevice& device);

  // A port no device answers reads FFh (the bus floats high) and ignores writes. Inline: every
  // port access of the program comes through here.
  std::uint8_t In(std::uint16_t port) override {
    if (port >= kTablePorts) return InAbove(port);
    const Slot& slot = table_[port];
    return slot.access.read(slot.device, port);
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (port >= kTablePorts) return OutAbove(port, value);
    const Slot& slot = table_[port];
    slot.access.write(slot.device, port, value);
  }
  // The functions and device behind `port`, for a window onto it: nothing above the table,
  // where an access goes through In and Out. The map is fixed once the program runs.
  std::optional<platform::PortWindow::Port> Direct(std::uint16_t port) const {
    if (port >= kTablePorts) return std::nullopt;
    const Slot& slot = table_[port];
    return platform::PortWindow::Port{slot.access.read, slot.access.write, slot.device};
  }
  void IoDelay() override {}
  // The delay takes no time here.
  std::uint8_t InThenDelay(std::uint16_t port) override { return In(port); }
  void OutThenDelay(std::uint16_t port, std::uint8_t value) override { Out(port, value); }

 private:
  // Every port of the PC's devices lies below 400h, where the ISA cards decode: those are
  // looked up in a table, as every access goes through here. Ports above are a short list.
  static constexpr std::uint16_t kTablePorts = 0x400;
  struct Slot {
    PortAccess access;
    void* device;  // an IoDevice*; the floating bus's functions never use it
  };
  struct Range {
    std::uint16_t first;
    std::uint16_t count;
    IoDevice* device;
  };
  IoDevice* FindAbove(std::uint16_t port) const;  // the latest map wins
  std::uint8_t InAbove(std::uint16_t port);
  void OutAbove(std::uint16_t port, std::uint8_t value);
  std::array<Slot, kTablePorts> table_;
  std::vector<Range> above_;
};

}  // namespace pc
