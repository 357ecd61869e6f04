/*
 * Brings the layers up from the bottom, then runs one door screen between the kit's start and
 * shut-down.
 */
#include "kit/door_run.h"

#include "kit/startup.h"

namespace kit {

void StartUnderTheKit(screen::DirectVideo& video, serial::SerialDriver& serial) {
  video.DetectVideo();
  serial.StartGenericLayer();
  serial.StartUartLayer();
  serial.StartTimer();
}

void RunDoor(platform::Platform& pc, void (*doorScreen)(Kit& kit)) {
  screen::DirectVideo video(pc);
  serial::SerialDriver serial(pc);
  StartUnderTheKit(video, serial);
  // Kit keeps references to both, so they must outlive it.
  Kit kit(pc, video, serial);
  KitInitialise(kit);
  doorScreen(kit);
  KitShutdown(kit);
}

}  // namespace kit
