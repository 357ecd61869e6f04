// One UART's registers as the driver reaches them: through the port I/O window at the port's
// base, with the recovery delay after every access.
#pragma once

#include <cassert>
#include <cstdint>

#include "chips/uart_8250.h"
#include "platform/port_io.h"

namespace serial {

class UartPorts {
 public:
  explicit UartPorts(const platform::PortWindow& window) : window_(window) {}
  std::uint8_t Read(chips::uart::Register reg) const {
    assert(reg.access != chips::uart::Access::kWrite);
    return window_.In(reg.offset);
  }
  void Write(chips::uart::Register reg, std::uint8_t value) const {
    assert(reg.access != chips::uart::Access::kRead);
    window_.Out(reg.offset, value);
  }

 private:
  const platform::PortWindow& window_;
};

// The registers of a UART at `base` that no open port holds (the probes, the state at open
// and close), bound for the occasion.
class UartAt {
 public:
  UartAt(platform::PortIo& io, std::uint16_t base) : window_(io.Window(base)), ports_(window_) {}
  UartAt(const UartAt&) = delete;
  UartAt& operator=(const UartAt&) = delete;
  std::uint8_t Read(chips::uart::Register reg) const { return ports_.Read(reg); }
  void Write(chips::uart::Register reg, std::uint8_t value) const { ports_.Write(reg, value); }

 private:
  const platform::PortWindow window_;
  const UartPorts ports_;
};

}  // namespace serial
