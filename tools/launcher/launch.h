// One call: the drop file read, the records laid out in a private folder, the door run there
// for the caller, the folder removed and the call logged.
#pragma once

#include "tools/launcher/launch_report.h"
#include "tools/launcher/launcher_options.h"
#include "tools/launcher/signal_relay.h"

namespace launcher {

inline constexpr int kLauncherError = 2;

// The door's exit code (128 plus the signal when one ended it). Throws tools::ToolError when
// the door cannot be started; nothing is left behind then.
int Launch(const LauncherOptions& options, SignalRelay& relay, LaunchReport& report);

}  // namespace launcher
