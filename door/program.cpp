// The program's main line, in its fixed order: the local screen, the kit, the door's screen,
// the kit's shut-down.
#include "door/logo.h"
#include "kit/kit.h"
#include "kit/startup.h"
#include "platform/platform.h"
#include "screen/direct_video.h"

void platform::ProgramMain(platform::Platform& pc) {
  screen::DirectVideo video(pc);
  video.DetectVideo();
  // The serial driver's table, UART layer and tick timer start here, with the serial driver.
  kit::Kit kit(pc, video);
  kit::KitInitialise(kit);
  door::ShowLogo(kit);
  kit::KitShutdown(kit);
}
