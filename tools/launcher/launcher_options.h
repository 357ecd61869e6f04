// The launcher's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/caller_records.h"
#include "tools/drop_files.h"

namespace launcher {

inline constexpr char kUsage[] =
    "usage: lumbrack-door [--node N] [--format door.sys|door32.sys|dorinfo] [--message FILE]\n"
    "                     [--telnet | --raw] [--line VALUE] [--utf8] [--config FILE]\n"
    "                     [--console PATH] [--log FILE] [--keep] DROPFILE\n"
    "       lumbrack-door --help | --version";

enum class Request { kRun, kHelp, kVersion };

struct LauncherOptions {
  Request request = Request::kRun;
  std::optional<int> node;
  std::optional<tools::DropFormat> format;  // unset: from the drop file's name
  std::string messageFile;                  // empty: kelvo.src here, else the bundled one
  tools::LineOptions line;
  std::string settingsFile;  // --config: the sysop's lasting settings for the node
  std::string consolePath;   // --console: the door's console on this Unix socket
  std::string logFile;       // --log: the call log the call's line is appended to
  bool keep = false;
  std::string dropFile;
};

// Throws tools::ToolError with the usage or the reason.
LauncherOptions ParseLauncherOptions(const std::vector<std::string>& words);

// The format a drop file's name says (DOOR32.SYS, DOOR.SYS, DORINFO*.DEF in any letter case).
std::optional<tools::DropFormat> FormatFromFileName(const std::string& path);

}  // namespace launcher
