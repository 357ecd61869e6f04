// The caller's serial port: opened at start-up as the records ask, opened again at the
// configured speed, and drained and closed at shut-down. Nothing here runs in local mode.
#pragma once

#include "kit/kit.h"

namespace kit {

// Start-up's port step: the COM port and IRQ checked (the IRQ not on COM3 and COM4, where the
// driver chooses its own), the node's address given to the driver, the port opened and then
// opened again by KitOpenPort. Ends the program with exit code 0 and a one-line message when
// the port will not open.
void StartCallerPort(Kit& kit);
// Closes the port if it is open, opens it for portIndex with 1000-byte rings, sets baudRate,
// no parity, 8 data bits and 1 stop bit, and raises DTR and RTS; a close will then keep them up.
void KitOpenPort(Kit& kit);
// Shut-down's port steps: the wait until everything queued has left the UART, as long as that
// takes at the port's speed and a margin (ending at once when the carrier goes), then the close.
void StopCallerPort(Kit& kit);

}  // namespace kit
