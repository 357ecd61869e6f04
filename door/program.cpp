// The program's main line, in its fixed order: the local screen, the serial driver (generic layer,
// UART layer, tick timer), the kit, the door's screen, the kit's shut-down.
#include "door/logo.h"
#include "kit/kit.h"
#include "kit/startup.h"
#include "platform/platform.h"
#include "screen/direct_video.h"
#include "serial/serial_driver.h"

void platform::ProgramMain(platform::Platform& pc) {
  screen::DirectVideo video(pc);
  video.DetectVideo();
  serial::SerialDriver serial(pc);
  serial.StartGenericLayer();
  serial.StartUartLayer();
  serial.StartTimer();
  kit::Kit kit(pc, video, serial);
  kit::KitInitialise(kit);
  door::ShowLogo(kit);
  kit::KitShutdown(kit);
}
