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
  // makes them cheaper together. Every port I/O says how (the driver makes a dozen accesses
  // for each byte it sends, so the call goes straight to it); InAndDelay and OutAndDelay are
  // the two steps one after the other.
  virtual std::uint8_t InThenDelay(std::uint16_t port) = 0;
  virtual void OutThenDelay(std::uint16_t port, std::uint8_t value) = 0;

 protected:
  std::uint8_t InAndDelay(std::uint16_t port) {
    const std::uint8_t value = In(port);
    IoDelay();
    return value;
  }
  void OutAndDelay(std::uint16_t port, std::uint8_t value) {
    Out(port, value);
    IoDelay();
  }
};

}  // namespace platform
