// The emulated PC's power switch: reads its configuration, attaches the sysop's terminal or the
// console socket, and runs the program on it.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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

// The console program beside this one, when it is there (a build folder, /usr/bin), so the hint
// works as it stands; otherwise its name, for the PATH.
std::string ConsoleProgram() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string path(self, static_cast<std::size_t>(length));
    path = path.substr(0, path.rfind('/') + 1) + "lumbrack-console";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "lumbrack-console";
}

// A word as the sysop's shell takes it.
std::string ForTheShell(const std::string& word) {
  if (word.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
      std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A door whose console is on a socket says, at its own terminal, how the sysop attaches to it;
// a terminal that would otherwise stay blank. Not on a log, nor on the caller's line.
void SayHowToAttach(const pc::MachineConfig& config) {
  if (!isatty(STDERR_FILENO)) return;
  std::string path = config.consoleSocketPath;
  if (!path.starts_with('/')) {
    char folder[4096];
    if (getcwd(folder, sizeof folder) != nullptr) path = std::string(folder) + "/" + path;
  }
  pc::TellStandardError(config.comPorts, "the sysop's console is on " + path +
                                             "; attach with: " + ForTheShell(ConsoleProgram()) +
                                             " " + ForTheShell(path));
}

constexpr int kHeapGrowth = 1 << 20;

// A door started with standard input, output or error closed would otherwise give those
// numbers to the first files and sockets it opens, and write its messages into them.
void OpenMissingStandardDescriptors() {
  // One look at all three: poll marks a closed one POLLNVAL.
  pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (poll(standard, 3, 0) < 0) return;
  for (const pollfd& look : standard) {
    const int fd = look.fd;
    if ((look.revents & POLLNVAL) == 0) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The machine takes most of a megabyte at its start (the DOS heap, the lines' queues): the
  // heap grows once for all of it, rather than a mapping of its own for each large block, each
  // mapped and unmapped by a call to the host.
  mallopt(M_TOP_PAD, kHeapGrowth);
  mallopt(M_MMAP_THRESHOLD, kHeapGrowth);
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
  if (auto read = pc::ReadMachineConfig(config.environment, interactive, config); !read) {
    pc::TellStandardError(config.comPorts, read.error().message);
    return 1;
  }
  // The console's socket is made first: a path the door cannot have stops it before it waits
  // for a caller.
  pc::console::ConsoleListener consoleSocket;
  if (config.console == pc::ConsoleKind::kSocket) {
    if (auto listening = consoleSocket.Listen(config.consoleSocketPath); !listening) {
      pc::TellStandardError(config.comPorts, "the sysop's console: " + listening.error().message);
      return 1;
    }
    SayHowToAttach(config);
  }
  pc::Machine machine(config);
  // A COM port's line that would not open stops the machine before the terminal is taken.
  if (const auto& started = machine.Started(); !started) {
    pc::TellStandardError(config.comPorts, started.error().message);
    return started.error().exitCode;
  }
  if (config.console == pc::ConsoleKind::kTerminal) {
    auto display = std::make_unique<pc::TerminalDisplay>(machine.Video(), machine.VideoHardware(),
                                                         machine.Keyboard());
    if (auto displayed = display->Start(); !displayed) {
      pc::TellStandardError(config.comPorts, "the sysop's terminal: " + displayed.error().message);
      return 1;
    }
    machine.AttachDisplay(std::move(display));
  } else if (config.console == pc::ConsoleKind::kSocket) {
    auto display = std::make_unique<pc::console::ConsoleServer>(
        std::move(consoleSocket), machine.Video(), machine.VideoHardware(), machine.Keyboard());
    if (auto displayed = display->Start(); !displayed) {
      pc::TellStandardError(config.comPorts, "the sysop's console: " + displayed.error().message);
      return 1;
    }
    machine.AttachDisplay(std::move(display));
  }
  return machine.Run(&platform::ProgramMain);
}
