// The environment the door runs in: the launcher's own, less what would reach outside the
// call's private world, plus the emulated PC's settings for the call.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct DoorWorld {
  std::string privateFolder;                 // drive C:, with the records in C:\BBS
  std::string line;                          // PC_COM1; "none" for a caller at the console
  std::optional<std::string> captureFolder;  // drive D:, where the capture file lasts
  std::optional<std::string> consolePath;    // PC_CONSOLE=socket:PATH
};

// `inherited` is "NAME=value" entries. SYSTEM, PC_COM1 to PC_COM8 and every PC_DRIVE_ are
// dropped, and PC_CONSOLE when the call gives its own: the door sees only the call's folders
// and the caller's line, and opens no other port. The rest (PC_VIDEO, PC_SCREEN_DUMP, PATH,
// ...) passes through.
std::vector<std::string> DoorEnvironment(const std::vector<std::string>& inherited,
                                         const DoorWorld& world);

}  // namespace launcher
