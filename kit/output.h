// Everything the door shows passes through here: to the caller through the serial driver, into
// the capture file while capture is on, and onto the local screen, either by direct video
// writes at the kit cursor or through the local ANSI interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/kit.h"

namespace kit {

// Sends s to the caller and appends it, unchanged, to the capture file. Draws nothing.
void SendRemote(Kit& kit, std::string_view s);
// SendRemote, then s through the local ANSI interpreter; the kit cursor is then read back from
// the console.
void WriteBoth(Kit& kit, std::string_view s);
// WriteBoth of s with CR LF appended (cut at 255 characters).
void WriteBothLine(Kit& kit, std::string_view s);
// SendRemote, then s stored into video memory at the kit cursor, which moves on; the local
// window scrolls when the kit cursor runs off its bottom row.
void WriteDirect(Kit& kit, std::string_view s);
// Erases n characters left of the cursor, locally and at the caller's end.
void EraseChars(Kit& kit, std::uint8_t n);

void CursorHide(Kit& kit);
// A two-line underline.
void CursorShow(Kit& kit);
// Absolute, 1-based, on display page 0.
void SetHardwareCursor(Kit& kit, int column, int row);

// s followed by CR LF, cut at 255 characters like every string the kit builds.
std::string WithLineEnd(std::string_view s);

// The kit cursor's home: column 1 of the local window's first row (row 3 under the status bar).
void KitCursorHome(Kit& kit);

}  // namespace kit
