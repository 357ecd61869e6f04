// Where the door's own words for whoever started it go: standard error, which BBSes keep in
// their logs, unless standard error is the caller's own connection (inetd hands a program the
// connection on all three standard descriptors, and a BBS may hand down the caller's socket on
// descriptor 2): what the door wrote there would reach the caller, so then it says nothing.
#pragma once

#include <array>
#include <string_view>

#include "pc/lines/com_port_config.h"

namespace pc {

// True when a COM port's line is standard input or output and standard error is the same
// file, or a descriptor handed down that standard error also is.
bool StandardErrorIsTheCallersLine(const std::array<ComPortConfig, 8>& comPorts);

// "lumbrack: " and the line, unless standard error is the caller's line.
void TellStandardError(const std::array<ComPortConfig, 8>& comPorts, std::string_view line);

}  // namespace pc
