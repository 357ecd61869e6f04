// The UART chips a PC's serial port may have, and what sets each apart, as data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/hardware/uart_registers.h"

namespace pc {

enum class UartVariant : std::uint8_t { k8250B, k16450, k16550, k16550A };

struct UartCapabilities {
  bool scratch;              // a scratch register that reads back what was written
  std::size_t fifoSize;      // 0: THR and RBR hold one byte each
  std::uint8_t iirFifoBits;  // IIR bits 7-6 with the FIFO enabled
};

constexpr UartCapabilities CapabilitiesOf(UartVariant variant) {
  switch (variant) {
    case UartVariant::k8250B:
      return {false, 0, 0};
    case UartVariant::k16450:
      return {true, 0, 0};
    case UartVariant::k16550:  // its FIFO is unreliable, and IIR says so
      return {true, 16, uart::iir::kFifoUnusable};
    case UartVariant::k16550A:
      break;
  }
  return {true, 16, uart::iir::kFifoUsable};
}

}  // namespace pc
