// The sysop's lasting settings for a node, kept in a file of their own (--config FILE): the
// launcher makes the node's records afresh for every call, and these are laid over them.
//
// The file holds field=value lines in the record tool's text (blank lines and "#" comments
// skipped, strings with \\ and \xHH), limited to what a sysop sets for a node:
//
//   statusBarOn=true|false           the status bar at the start of the call
//   statusForeground=0..255          its colours, and that of a caller who paged
//   statusBackground=0..255
//   pageForeground=0..255
//   localIgnoreColour=true|false     the sysop's screen ignores the caller's colour commands
//   macro1= ... macro20=             the sysop's macros
//   captureOn=true|false             capture at the start of the call
//   captureFolder=/host/folder       where the capture file VQCAP<node>.CAP lasts
//   log=/host/file                   the call log (as --log; --log wins)
//
// The capture file goes to captureFolder, a host folder that outlives the call (the door sees
// it as drive D:); captureOn=true needs it, since the private folder goes when the call ends.
#pragma once

#include <optional>
#include <string>

#include "kit/records.h"

namespace launcher {

// The letter the capture folder gets, and the drive name the node configuration holds.
inline constexpr char kCaptureDrive = 'D';
inline constexpr char kCaptureDir[] = "D:";
inline constexpr std::size_t kLargestSettingsFile = 64 * 1024;

struct NodeSettings {
  std::string path;        // the file, for messages
  std::string configText;  // the lines for the node configuration; the others blank
  std::string dropText;    // the lines for the caller's drop record; the others blank
  std::optional<std::string> captureFolder;  // absolute
  std::optional<std::string> logFile;        // absolute
};

// Reads and checks the file (names, the capture folder); throws tools::ToolError.
NodeSettings ReadNodeSettings(const std::string& path);

// Lays the settings over the node's records; throws tools::ToolError on a value that does not
// fit its field.
void ApplyNodeSettings(const NodeSettings& settings, kit::NodeConfig& config,
                       kit::DropRecord& drop);

}  // namespace launcher
