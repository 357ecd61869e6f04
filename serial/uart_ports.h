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
  UartPorts(platform::PortIo& io, std::uint16_t base) : io_(io), base_(base) {}
  std::uint8_t Read(chips::uart::Register reg) {
    assert(reg.access != chips::uart::Access::kWrite);
    return io_.InThenDelay(static_cast<std::uint16_t>(base_ + reg.offset));
  }
  void Write(chips::uart::Register reg, std::uint8_t value) {
    assert(reg.access != chips::uart::Access::kRead);
    io_.OutThenDelay(static_cast<std::uint16_t>(base_ + reg.offset), value);
  }

 private:
  platform::PortIo& io_;
  std::uint16_t base_;
};

}  // namespace serial
