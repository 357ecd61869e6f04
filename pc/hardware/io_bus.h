// The I/O port bus: each port range belongs to one device model.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/port_io.h"

namespace pc {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t Read(std::uint16_t port) = 0;
  virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
};

class IoBus final : public platform::PortIo {
 public:
  // Ports first .. first + count - 1 go to the device; later maps win over earlier ones.
  void Map(std::uint16_t first, std::uint16_t count, IoDevice& device);

  // A port no device answers reads FFh (the bus floats high) and ignores writes. Inline: every
  // port access of the program comes through here.
  std::uint8_t In(std::uint16_t port) override {
    if (port >= kTablePorts) return InAbove(port);
    IoDevice* device = table_[port];
    return device ? device->Read(port) : 0xFF;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (port >= kTablePorts) return OutAbove(port, value);
    if (IoDevice* device = table_[port]) device->Write(port, value);
  }
  void IoDelay() override {}

 private:
  // Every port of the PC's devices lies below 400h, where the ISA cards decode: those are
  // looked up in a table, as every access goes through here. Ports above are a short list.
  static constexpr std::uint16_t kTablePorts = 0x400;
  struct Range {
    std::uint16_t first;
    std::uint16_t count;
    IoDevice* device;
  };
  std::uint8_t InAbove(std::uint16_t port);
  void OutAbove(std::uint16_t port, std::uint8_t value);
  std::array<IoDevice*, kTablePorts> table_{};
  std::vector<Range> above_;
};

}  // namespace pc
