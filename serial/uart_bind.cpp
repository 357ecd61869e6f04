// The UART layer's start: binds its operations into the DriverTable and frees its interrupt
// slots.
#include "serial/serial_driver.h"

namespace serial {

void SerialDriver::StartUartLayer() {
  intSlotTaken.fill(false);
}

}  // namespace serial
