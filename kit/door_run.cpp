#include "kit/door_run.h"

#include "kit/startup.h"
#include "screen/direct_video.h"
#include "serial/serial_driver.h"

namespace kit {

void RunDoor(platform::Platform& pc, void (*doorScreen)(Kit& kit)) {
  screen::DirectVideo video(pc);
  video.DetectVideo();
  serial::SerialDriver serial(pc);
  serial.StartGenericLayer();
  serial.StartUartLayer();
  serial.StartTimer();
  Kit kit(pc, video, serial);
  KitInitialise(kit);
  doorScreen(kit);
  KitShutdown(kit);
}

}  // namespace kit
