// The UART chips a PC's serial port may have.
#pragma once

#include <cstdint>

namespace pc {

enum class UartVariant : std::uint8_t { k8250B, k16450, k16550, k16550A };

}  // namespace pc
