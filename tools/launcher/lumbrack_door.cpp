// lumbrack-door: runs the door for one caller of a BBS of today, as a native door. See
// lumbrack-door(1) and tools/launcher/launch.h.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "tools/launcher/launch.h"
#include "tools/launcher/launch_report.h"
#include "tools/launcher/launcher_options.h"
#include "tools/launcher/signal_relay.h"
#include "tools/tool_error.h"

namespace {

constexpr char kHelp[] =
    "\n"
    "Runs the Lumbrack door for the caller that DROPFILE (DOOR.SYS, DOOR32.SYS or\n"
    "DORINFOn.DEF) describes, in a private folder that is removed when the call ends.\n"
    "\n"
    "  --node N          the node, 1 to 255 (else the drop file's)\n"
    "  --format F        door.sys, door32.sys or dorinfo (else from the file's name)\n"
    "  --message FILE    the message to show (else kelvo.src here, else the bundled one)\n"
    "  --telnet          the caller's socket comes straight from a telnet client: negotiate\n"
    "  --raw             no telnet on the caller's socket or standard input and output\n"
    "  --line VALUE      the caller's line as a PC_COM1 value (stdio, tcp:HOST:PORT, ...)\n"
    "  --utf8            the caller's terminal wants UTF-8\n"
    "  --config FILE     the node's lasting settings (status bar, macros, capture)\n"
    "  --console PATH    the sysop's console on the Unix socket PATH\n"
    "  --log FILE        append the call's line to FILE (else to the system log)\n"
    "  --keep            keep the private folder and say where it is\n"
    "\n"
    "A DOOR32.SYS socket is taken with telnet=passive: the BBS has negotiated telnet on it.\n"
    "Exit code: the door's; 2 when the door could not be started.\n"
    "See lumbrack-door(1).\n";

// A standard descriptor the BBS left closed would be taken by the next file opened, and
// messages meant for standard error would land in it.
void FillClosedStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);
  }
}

}  // namespace

int main(int argc, char** argv) {
  FillClosedStandardDescriptors();
  launcher::LaunchReport report;
  try {
    // First of all, so that no signal can end the launcher with its folder left behind.
    launcher::SignalRelay relay;
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    const launcher::LauncherOptions options = launcher::ParseLauncherOptions(words);
    if (options.request == launcher::Request::kHelp) {
      std::cout << launcher::kUsage << "\n" << kHelp;
      return 0;
    }
    if (options.request == launcher::Request::kVersion) {
      std::cout << "lumbrack-door " << LUMBRACK_VERSION << "\n";
      return 0;
    }
    return launcher::Launch(options, relay, report);
  } catch (const tools::ToolError& error) {
    const std::string reason = error.what();
    // The usage is the launcher's own text, lines and all.
    if (reason.starts_with("usage:")) {
      std::cerr << "lumbrack-door: " << reason << "\n";
    } else {
      report.Error(reason);
    }
  } catch (const std::exception& error) {
    report.Error(error.what());
  }
  return launcher::kLauncherError;
}
