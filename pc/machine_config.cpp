/*
 * Turns the PC_* entries of an environment into a MachineConfig. The entries are filtered once
 * into a list of views, and each setting is then looked up there by name; a variable that is
 * absent leaves its field at the value it came in with, except the console kind, which is worked
 * out afresh. Order matters: rows are checked once the adapter is known, and the console is
 * settled after the COM ports, because both may want standard input and output. The first bad
 * value ends the reading with a message, and fields set before it stay set.
 */
#include "pc/machine_config.h"

#include <string_view>
#include <vector>

#include "pc/charset/ascii_case.h"

namespace pc {
namespace {

// The machine's own variables (PC_...), picked out of the environment once: the configuration
// asks for some forty names.
using MachineVariables = std::vector<std::string_view>;
// The views point into the strings of `environment`, which main passes as the config's own member,
// so that vector must stay unchanged while they are in use.
MachineVariables MachineVariablesOf(const std::vector<std::string>& environment) {
  MachineVariables variables;
  for (const std::string& entry : environment) {
    if (entry.starts_with("PC_")) variables.emplace_back(entry);
  }
  return variables;
}

// The first match wins. Requiring '=' right after the name keeps PC_COM1 from matching PC_COM10=x,
// and the size test keeps that index in range. "PC_KEYS=" yields an empty string, not nullopt.
std::optional<std::string> Lookup(const MachineVariables& variables, std::string_view name) {
  for (const std::string_view entry : variables) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

// The row counts each adapter's text modes offer.
bool AdapterHasRows(VideoAdapter adapter, int rows) {
  switch (adapter) {
    case VideoAdapter::kMda:
    case VideoAdapter::kCga:
    case VideoAdapter::kMcga:
      return rows == 25;
    case VideoAdapter::kEga:
      return rows == 25 || rows == 43;
    case VideoAdapter::kVga:
      return rows == 25 || rows == 43 || rows == 50;
  }
  return false;
}

}  // namespace

Result<void> ReadMachineConfig(const std::vector<std::string>& environment, bool interactive,
                               MachineConfig& config) {
  const MachineVariables variables = MachineVariablesOf(environment);
  if (auto video = Lookup(variables, "PC_VIDEO")) {
    const std::string v = AsciiUpper(*video);
    if (v == "VGA")
      config.adapter = VideoAdapter::kVga;
    else if (v == "EGA")
      config.adapter = VideoAdapter::kEga;
    else if (v == "MCGA")
      config.adapter = VideoAdapter::kMcga;
    else if (v == "CGA")
      config.adapter = VideoAdapter::kCga;
    else if (v == "MDA")
      config.adapter = VideoAdapter::kMda;
    else
      return Fail("PC_VIDEO=" + *video + " is not one of vga, ega, mcga, cga, mda");
  }
  if (auto rows = Lookup(variables, "PC_ROWS")) {
    if (*rows == "25")
      config.rows = 25;
    else if (*rows == "43")
      config.rows = 43;
    else if (*rows == "50")
      config.rows = 50;
    else
      return Fail("PC_ROWS=" + *rows + " is not one of 25, 43, 50");
  }
  // Checked even without PC_ROWS or PC_VIDEO, as either may clash with the other's default:
  // PC_ROWS=50 alone passes on the default VGA, but fails with PC_VIDEO=ega.
  if (!AdapterHasRows(config.adapter, config.rows)) {
    return Fail("this adapter has no text mode of " + std::to_string(config.rows) +
                " rows (43 rows need an EGA or VGA, 50 rows a VGA)");
  }

  bool comOnStdio = false;
  for (std::size_t index = 0; index < config.comPorts.size(); ++index) {
    const std::string name = "PC_COM" + std::to_string(index + 1);
    if (auto line = Lookup(variables, name)) {
      if (auto parsed = ParseComPort(*line, config.comPorts[index]); !parsed) {
        return Fail(name + "=" + *line + ": " + parsed.error().message);
      }
      if (config.comPorts[index].kind == LineKind::kStdio) comOnStdio = true;
    }
  }
  // Only a default, which PC_CONSOLE may override below.
  config.console = interactive && !comOnStdio ? ConsoleKind::kTerminal : ConsoleKind::kHeadless;
  if (auto console = Lookup(variables, "PC_CONSOLE")) {
    const std::string v = AsciiUpper(*console);
    constexpr std::string_view kSocket = "SOCKET:";
    if (v == "TERMINAL") {
      config.console = ConsoleKind::kTerminal;
    } else if (v == "HEADLESS") {
      config.console = ConsoleKind::kHeadless;
    } else if (v.starts_with(kSocket)) {
      config.console = ConsoleKind::kSocket;
      // Cut from the text as given, since `v` is in capitals and host paths are case-sensitive:
      // socket:/run/Door gives /run/Door.
      config.consoleSocketPath = console->substr(kSocket.size());
      if (config.consoleSocketPath.empty()) {
        return Fail("PC_CONSOLE=" + *console + " names no path for the socket");
      }
    } else {
      return Fail("PC_CONSOLE=" + *console + " is not one of terminal, headless, socket:PATH");
    }
  }
  // Only an explicit PC_CONSOLE=terminal can get here; the default above already yields to a port
  // on stdio.
  if (config.console == ConsoleKind::kTerminal && comOnStdio) {
    return Fail("PC_CONSOLE=terminal cannot share the terminal with a COM port on stdio");
  }

  if (auto dump = Lookup(variables, "PC_SCREEN_DUMP")) config.screenDumpPath = *dump;
  if (auto keys = Lookup(variables, "PC_KEYS")) config.keyScriptPath = *keys;
  if (auto faults = Lookup(variables, "PC_FAULTS")) {
    auto plan = ParseFaultPlan(*faults);
    if (!plan) return Unexpected(plan.error());
    config.faults = *std::move(plan);
  }
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (auto folder = Lookup(variables, std::string("PC_DRIVE_") + drive)) {
      // An empty folder is an error here, whereas an empty PC_SCREEN_DUMP or PC_KEYS means none.
      if (folder->empty()) return Fail(std::string("PC_DRIVE_") + drive + " is empty");
      config.drives[drive] = *folder;
    }
  }
  return {};
}

}  // namespace pc
