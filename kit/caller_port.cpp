#include "kit/caller_port.h"

namespace kit {

// Only ever called with the port open: the poll skips the caller's side in local mode, and
// start-up ends the program when the port does not open.
bool CallerCarrier(Kit& kit) {
  return kit.serial.CarrierDetect(*kit.portHandle);
}

bool CallerCharReady(Kit& kit) {
  return kit.serial.CharReady(*kit.portHandle);
}

std::uint8_t CallerGetChar(Kit& kit) {
  std::uint8_t ch = 0;
  kit.serial.GetChar(*kit.portHandle, ch);
  return ch;
}

}  // namespace kit
