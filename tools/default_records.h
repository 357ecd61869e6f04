// The records a new node starts from, for create and convert.
#pragma once

#include <string_view>

#include "kit/records.h"

namespace tools {

// The BBS folder as the door sees it, when nothing else is given.
inline constexpr std::string_view kDefaultBbsFolder = "C:\\BBS";

// A node whose drop and capture files lie in `bbsFolder` (a DOS name, no trailing backslash),
// whose line is COM1 at its usual address, IRQ and vector, with a white-on-blue status bar
// and a caller who paged shown in yellow. No macros.
kit::NodeConfig NewNodeConfig(std::string_view bbsFolder = kDefaultBbsFolder);

// A caller at the local console with ANSI and an hour to stay; everything else zero.
kit::DropRecord NewDropRecord();

}  // namespace tools
