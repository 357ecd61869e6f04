// The program's main line: the kit starts what lies under it, then the door shows its screen.
#include "door/logo.h"
#include "kit/door_run.h"
#include "platform/platform.h"

void platform::ProgramMain(platform::Platform& pc) {
  kit::RunDoor(pc, door::ShowLogo);
}
