// The emulated PC's power switch: reads its configuration, attaches the sysop's terminal and
// runs the program on it.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "pc/dos/termination.h"
#include "pc/machine.h"
#include "pc/terminal/terminal_display.h"

extern char** environ;

int main(int argc, char** argv) {
  pc::MachineConfig config;
  for (int i = 1; i < argc; ++i) config.arguments.emplace_back(argv[i]);
  for (char** entry = environ; *entry != nullptr; ++entry) config.environment.emplace_back(*entry);

  const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (auto error = pc::ReadMachineConfig(config.environment, interactive, config)) {
    std::fprintf(stderr, "lumbrack: %s\n", error->c_str());
    return 1;
  }

  pc::Machine machine(config);
  // A COM port's line that would not open stops the machine before the terminal is taken.
  if (!machine.StartError().empty()) {
    std::fprintf(stderr, "lumbrack: %s\n", machine.StartError().c_str());
    return 1;
  }
  if (config.console == pc::ConsoleKind::kTerminal) {
    auto display = std::make_unique<pc::TerminalDisplay>(machine.Video(), machine.VideoHardware(),
                                                         machine.Keyboard());
    if (std::string error = display->Start(); !error.empty()) {
      std::fprintf(stderr, "lumbrack: the sysop's terminal: %s\n", error.c_str());
      return 1;
    }
    machine.AttachDisplay(std::move(display));
  }
  pc::WatchTerminationSignals();
  return machine.Run(&platform::ProgramMain);
}
