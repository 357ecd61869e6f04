// I/O port access, as the IN and OUT instructions give it.
#pragma once

#include <cstdint>

namespace platform {

class PortIo {
 public:
  virtual ~PortIo() = default;

  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  // The short recovery delay a driver puts between two accesses to the same chip.
  virtual void IoDelay() = 0;

  // An access followed by the recovery delay, in one call: a bus whose delay takes no time
  // makes them cheaper together.
  virtual std::uint8_t InThenDelay(std::uint16_t port) {
    const std::uint8_t value = In(port);
    IoDelay();
    return value;
  }
  virtual void OutThenDelay(std::uint16_t port, std::uint8_t value) {
    Out(port, value);
    IoDelay();
  }
};

}  // namespace platform
