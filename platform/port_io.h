// I/O port access, as the IN and OUT instructions give it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// One port's access functions, and the device they belong to.
using PortIn = std::uint8_t (*)(void* device, std::uint16_t port);
using PortOut = void (*)(void* device, std::uint16_t port, std::uint8_t value);

// A chip's run of ports as a driver binds it, once: each port's own access functions, so that
// an access (with its recovery delay) is one call, then the instruction boundary the platform
// keeps after it, which is nothing while `quiet` holds (interrupts off, or a platform that
// keeps none). The driver makes about a dozen accesses for every byte it sends.
struct PortWindow {
  static constexpr std::size_t kPorts = 8;  // a UART's registers
  struct Port {
    PortIn in = nullptr;
    PortOut out = nullptr;
    void* device = nullptr;
  };

  std::uint8_t In(std::uint16_t offset) const {
    const Port& port = ports[offset];
    const std::uint8_t value = port.in(port.device, static_cast<std::uint16_t>(base + offset));
    if (!*quiet) boundary(boundaryContext);
    return value;
  }
  void Out(std::uint16_t offset, std::uint8_t value) const {
    const Port& port = ports[offset];
    port.out(port.device, static_cast<std::uint16_t>(base + offset), value);
    if (!*quiet) boundary(boundaryContext);
  }

  std::uint16_t base = 0;
  std::array<Port, kPorts> ports{};
  const bool* quiet = nullptr;
  void (*boundary)(void* context) = nullptr;
  void* boundaryContext = nullptr;
};

class PortIo {
 public:
  virtual ~PortIo() = default;

  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  // The short recovery delay a driver puts between two accesses to the same chip.
  virtual void IoDelay() = 0;

  // An access followed by the recovery delay, in one call: a bus whose delay takes no time
  // makes them cheaper together. Every port I/O says how, so the call goes straight to it;
  // InAndDelay and OutAndDelay are the two steps one after the other.
  virtual std::uint8_t InThenDelay(std::uint16_t port) = 0;
  virtual void OutThenDelay(std::uint16_t port, std::uint8_t value) = 0;

  // The window onto ports base .. base + PortWindow::kPorts - 1, for as long as this port I/O
  // lives. By default each access goes through InThenDelay and OutThenDelay.
  virtual PortWindow Window(std::uint16_t base) {
    static constexpr bool kAlwaysQuiet = true;
    PortWindow window;
    window.base = base;
    window.ports.fill({&InThroughThis, &OutThroughThis, this});
    window.quiet = &kAlwaysQuiet;
    return window;
  }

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

 private:
  static std::uint8_t InThroughThis(void* io, std::uint16_t port) {
    return static_cast<PortIo*>(io)->InThenDelay(port);
  }
  static void OutThroughThis(void* io, std::uint16_t port, std::uint8_t value) {
    static_cast<PortIo*>(io)->OutThenDelay(port, value);
  }
};

}  // namespace platform
