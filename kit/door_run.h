// The program's main line, in its fixed order: the local screen, the serial driver (generic
// layer, UART layer, tick timer), the kit, the door's own screen, the kit's shut-down.
#pragma once

#include "kit/kit.h"
#include "platform/platform.h"
#include "screen/direct_video.h"
#include "serial/serial_driver.h"

namespace kit {

// Starts what lies under the kit, in the fixed order: the local screen's detection, then the
// serial driver's generic layer, its UART layer and the tick timer.
void StartUnderTheKit(screen::DirectVideo& video, serial::SerialDriver& serial);

// Starts everything under the door in that order, runs the door's screen and shuts the kit
// down. A door sees only the kit it is handed.
void RunDoor(platform::Platform& pc, void (*doorScreen)(Kit& kit));

}  // namespace kit
