// The kit's one input operation. Each poll looks once at the caller's port and once at the
// local keyboard, returns at most one character, and on the way watches the carrier, the time
// left and the idle time, gives the two-minute warning, refreshes the status bar's clock once
// a second and carries out the sysop's keys.
#pragma once

#include <cstdint>

#include "kit/kit.h"

namespace kit {

// The character read from the caller or the local keyboard; 0 when there was none, when an
// extended local key was read (reported through the cursor-key flags or handled by the kit),
// or when the poll consumed a sysop key. ESC after a caller's escape sequence. May end the
// program instead of returning.
//
// A poll that finds nothing idles the CPU until the next interrupt (a caller's character, a
// key, the line's carrier) and, as `wait` says, the next timer tick at the latest, for a loop
// that times something of its own, or until the kit's own clocks have work.
enum class IdleWait { kNextTick, kUntilTheKitHasWork };
std::uint8_t PollInput(Kit& kit, IdleWait wait = IdleWait::kNextTick);

// Sets the console window to rows 3 to screenRows under the status bar, else 1 to screenRows,
// and puts the cursor back at the window-relative column and row it had.
void SetScrollWindow(Kit& kit);

// KitShutdown, then the end of the program with exit code 0.
[[noreturn]] void EndTheDoor(Kit& kit);

}  // namespace kit
