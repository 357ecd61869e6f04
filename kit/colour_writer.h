// The colour-code writer: the kit's main text output.
//
// Codes in the text: "@X" with a background and a foreground character selects colours (ANSI
// sequences for the caller, the console attribute locally, only under emulation "ANS"); an
// "@"-word such as "@CLS@" clears the screen; ^A pauses for a key. Everything else is drawn
// at the kit cursor and sent to the caller.
#pragma once

#include <string_view>

#include "kit/kit.h"

namespace kit {

void WriteColour(Kit& kit, std::string_view s);
// WriteColour of s with CR LF appended, cut at 255 characters.
void WriteColourLine(Kit& kit, std::string_view s);

}  // namespace kit
