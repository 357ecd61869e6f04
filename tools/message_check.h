// The door's message file, kelvo.src, looked over as the door will show it: the first line (a
// name, followed by " wrote: ") on row 5 and the second (the message) on row 6 of the frame,
// both from column 5, through the colour-code writer, so that colour codes take no room and a
// ^A (01h) pauses with a 27-column prompt where it stands.
//
// The file is read as the door reads it: a line ends at CR (an LF right after it belongs to
// the line end, a lone LF is an ordinary character), ^Z ends the file, a line keeps its first
// 255 characters. Every finding is a warning: the door shows any file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tools/record_check.h"

namespace tools {

// The frame on the door's screen: its sides are "|" in columns 2 and 79, and the lines start
// in column 5, so what ends by column 78 stays inside.
inline constexpr int kMessageColumn = 5;
inline constexpr int kFrameRightSide = 79;
inline constexpr int kAuthorSuffixWidth = 8;  // " wrote: " after the name
inline constexpr int kPausePromptWidth = 27;  // "(Pause)...Space to Resume: "
inline constexpr int kScreenWidth = 80;

// The largest message file the tools take: far more than two lines of 255 characters.
inline constexpr std::size_t kLargestMessageFile = 1024 * 1024;

// Findings name their lines: "line 2", "lines 3 to 5".
std::vector<Finding> CheckMessage(std::string_view file);

}  // namespace tools
