// How the emulated PC is put together: read from PC_* environment variables.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chips/isa_com_ports.h"
#include "pc/base/result.h"
#include "pc/dos/dos_fault_injection.h"
#include "pc/hardware/video_state.h"
#include "pc/lines/com_port_config.h"

namespace pc {

enum class ConsoleKind : std::uint8_t {
  kTerminal,  // the sysop's terminal on standard input and output
  kHeadless,  // no screen shown, no keys but a key script's
  kSocket,    // headless, with the screen and keyboard served on a Unix socket
};

struct MachineConfig {
  VideoAdapter adapter = VideoAdapter::kVga;
  int rows = 25;  // 25, 43 or 50
  ConsoleKind console = ConsoleKind::kHeadless;
  std::string consoleSocketPath;       // PC_CONSOLE=socket:PATH
  std::string screenDumpPath;          // PC_SCREEN_DUMP; empty for none
  std::string keyScriptPath;           // PC_KEYS: the sysop's keys to press; empty for none
  FaultPlan faults;                    // PC_FAULTS: planned failures of the DOS file layer
  std::map<char, std::string> drives;  // 'C' -> host folder behind C:
  std::array<ComPortConfig, chips::isa::kComPorts.size()> comPorts;  // COM1 .. COM8; kNone: no UART

  // The program's view of DOS.
  std::vector<std::string> arguments;    // without the program name
  std::vector<std::string> environment;  // "NAME=value"
  std::string currentDirectory;          // host folder; empty: the process's own

  // Deterministic machine for tests: a manual clock starting here, no threads.
  std::optional<std::uint32_t> manualClockStart;
  std::size_t heapSize = 600 * 1024;
};

// Reads PC_VIDEO, PC_ROWS, PC_COM1..PC_COM8, PC_CONSOLE, PC_SCREEN_DUMP, PC_KEYS, PC_FAULTS and
// PC_DRIVE_A..Z from `environment` ("NAME=value" strings). `interactive` says whether stdin and
// stdout are a terminal. Fails on a bad value.
Result<void> ReadMachineConfig(const std::vector<std::string>& environment, bool interactive,
                               MachineConfig& config);

}  // namespace pc
