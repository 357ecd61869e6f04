// The emulated PC's power switch: reads its configuration, attaches the sysop's terminal or the
// console socket, and runs the program on it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "pc/console/console_server.h"
#include "pc/console/console_socket.h"
#include "pc/dos/termination.h"
#include "pc/machine.h"
#include "pc/standard_error.h"
#include "pc/terminal/terminal_display.h"

extern char** environ;

namespace {

constexpr char kUsage[] =
    "usage: lumbrack NODE\n"
    "\n"
    "Runs the Lumbrack door for one caller on node NODE (1 to 255, decimal or $hexadecimal).\n"
    "The BBS folder comes from SYSTEM; the emulated PC is set up by PC_COM1 .. PC_COM8,\n"
    "PC_CONSOLE, PC_SCREEN_DUMP, PC_VIDEO, PC_ROWS, PC_DRIVE_<letter> and PC_KEYS.\n"
    "See lumbrack(1).\n";

// A door started with standard input, output or error closed would otherwise give those
// numbers to the first files and sockets it opens, and write its messages into them.
void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
  // Before anything can wait (for a caller on tcp-listen): a stop from the BBS then ends the
  // wait as it ends the door.
  pc::WatchTerminationSignals();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("lumbrack %s\n", LUMBRACK_VERSION);
    return 0;
  }

  pc::MachineConfig config;
  for (int i = 1; i < argc; ++i) config.arguments.emplace_back(argv[i]);
  for (char** entry = environ; *entry != nullptr; ++entry) config.environment.emplace_back(*entry);
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (auto error = pc::ReadMachineConfig(config.environment, interactive, config)) {
    pc::TellStandardError(config.comPorts, *error);
    return 1;
  }
  // The console's socket is made first: a path the door cannot have stops it before it waits
  // for a caller.
  pc::console::ConsoleListener consoleSocket;
  if (config.console == pc::ConsoleKind::kSocket) {
    if (auto error = consoleSocket.Listen(config.consoleSocketPath)) {
      pc::TellStandardError(config.comPorts, "the sysop's console: " + *error);
      return 1;
    }
  }
  pc::Machine machine(config);
  // A COM port's line that would not open stops the machine before the terminal is taken.
  if (!machine.StartError().empty()) {
    pc::TellStandardError(config.comPorts, machine.StartError());
    return machine.StartExitCode();
  }
  if (config.console == pc::ConsoleKind::kTerminal) {
    auto display = std::make_unique<pc::TerminalDisplay>(machine.Video(), machine.VideoHardware(),
                                                         machine.Keyboard());
    if (std::string error = display->Start(); !error.empty()) {
      pc::TellStandardError(config.comPorts, "the sysop's terminal: " + error);
      return 1;
    }
    machine.AttachDisplay(std::move(display));
  } else if (config.console == pc::ConsoleKind::kSocket) {
    auto display = std::make_unique<pc::console::ConsoleServer>(
        std::move(consoleSocket), machine.Video(), machine.VideoHardware(), machine.Keyboard());
    if (std::string error = display->Start(); !error.empty()) {
      pc::TellStandardError(config.comPorts, "the sysop's console: " + error);
      return 1;
    }
    machine.AttachDisplay(std::move(display));
  }
  return machine.Run(&platform::ProgramMain);
}
