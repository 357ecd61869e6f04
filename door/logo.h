// The door's own screen: the framed Lumbrack logo and the two-line message of "kelvo.src".
#pragma once

#include "kit/kit.h"

namespace door {

// Draws the logo and the frame, then the message.
void ShowLogo(kit::Kit& kit);
// Reads the two lines of the message file and writes them inside the frame.
void ShowMessage(kit::Kit& kit);
// Moves the caller's cursor and the local one: ESC "[" row ";" column "H" through WriteBoth.
void AnsiGoto(kit::Kit& kit, int row, int column);

}  // namespace door
