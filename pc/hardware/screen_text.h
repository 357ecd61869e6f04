// The text screen as UTF-8 lines, for PC_SCREEN_DUMP and tests.
#pragma once

#include <string>

#include "pc/hardware/video_memory.h"
#include "pc/hardware/video_state.h"

namespace pc {

// One line per screen row of display page 0, each ended by "\n", trailing blanks kept.
std::string ScreenText(const VideoMemory& memory, const VideoState& state);

// The same screen in colour, for a terminal: PC attributes as ANSI colour sequences, each row
// ended by a reset and CR LF, blank cells at the end of a row left out.
std::string ScreenAnsi(const VideoMemory& memory, const VideoState& state);

}  // namespace pc
