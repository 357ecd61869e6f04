/*
 * Builds the door's environment in two steps: inherited entries are filtered by name, then the
 * call's own are appended. Dropping first keeps an inherited SYSTEM or PC_COM1 from standing
 * beside the call's value.
 */
#include "tools/launcher/door_environment.h"

#include <string_view>

#include "tools/launcher/node_settings.h"

namespace launcher {
namespace {

constexpr char kSystem[] = "C:\\BBS";

bool IsComPort(std::string_view name) {
  // "PC_COM" is six characters, so name[6] is the one digit; "PC_COM10" is not matched.
  return name.size() == 7 && name.starts_with("PC_COM") && name[6] >= '1' && name[6] <= '8';
}

bool Dropped(std::string_view name, const DoorWorld& world) {
  // Without a console path for the call, an inherited PC_CONSOLE stays.
  return name == "SYSTEM" || IsComPort(name) || name.starts_with("PC_DRIVE_") ||
         (world.consolePath && name == "PC_CONSOLE");
}

}  // namespace

std::vector<std::string> DoorEnvironment(const std::vector<std::string>& inherited,
                                         const DoorWorld& world) {
  std::vector<std::string> environment;
  for (const std::string& entry : inherited) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (!Dropped(name, world)) environment.push_back(entry);
  }
  environment.push_back(std::string("SYSTEM=") + kSystem);
  environment.push_back("PC_DRIVE_C=" + world.privateFolder);
  environment.push_back("PC_COM1=" + world.line);
  if (world.captureFolder) {
    environment.push_back(std::string("PC_DRIVE_") + kCaptureDrive + "=" + *world.captureFolder);
  }
  if (world.consolePath) environment.push_back("PC_CONSOLE=socket:" + *world.consolePath);
  return environment;
}

}  // namespace launcher
