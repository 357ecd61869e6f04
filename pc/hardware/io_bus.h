// The I/O port bus: each port range belongs to one device model.
#pragma once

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

  // A port no device answers reads FFh (the bus floats high) and ignores writes.
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  void IoDelay() override {}

 private:
  struct Range {
    std::uint16_t first;
    std::uint16_t count;
    IoDevice* device;
  };
  IoDevice* Find(std::uint16_t port);
  std::vector<Range> ranges_;
};

}  // namespace pc
