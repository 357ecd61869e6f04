// The local ANSI interpreter: renders on the sysop's console the raw text and ANSI sequences
// that WriteBoth sends to the caller. It knows cursor movement and positioning, erase display
// and erase line, colours and attributes, and save and restore of the cursor.
#pragma once

#include <cstdint>

#include "kit/kit.h"

namespace kit {

// Feeds one character to the interpreter. Its state lives in the Kit, so a sequence may be
// split across calls.
void AnsiLocalChar(Kit& kit, char c);
// One character inside an ESC "[" sequence: a parameter character, or the final one.
void AnsiLocalCommand(Kit& kit, char c);
// Removes the first parameter from the front of kit.ansiParams and gives its value, modulo
// 65536 (no parameter is 0).
std::uint16_t ParseAnsiParam(Kit& kit);

}  // namespace kit
