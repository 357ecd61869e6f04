// The program's main line, in its fixed order: the local screen, the serial driver (generic
// layer, UART layer, tick timer), the kit, the door's own screen, the kit's shut-down.
#pragma once

#include "kit/kit.h"
#include "platform/platform.h"

namespace kit {

// Starts everything under the door in that order, runs the door's screen and shuts the kit
// down. A door sees only the kit it is handed.
void RunDoor(platform::Platform& pc, void (*doorScreen)(Kit& kit));

}  // namespace kit
