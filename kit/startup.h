// Start-up and shut-down: checking the node number, finding the BBS, loading the records,
// opening the capture file and setting the local window; and at the end, writing the drop
// record back.
#pragma once

#include <string_view>

#include "kit/kit.h"

namespace kit {

// The kit's initialisation: takes startTicks, then runs KitStartup.
void KitInitialise(Kit& kit);
// Returns only when the records are loaded, the capture file is open if captureOn and the
// local window is set; ends the program on any failure.
void KitStartup(Kit& kit);
// Closes the capture file if captureOn, stores the seconds left in timeLeft and writes the
// drop record. Shows nothing; the caller ends the program with exit code 0 right after it.
void KitShutdown(Kit& kit);
// Clears the local window, shows the kit's banner, a rule and the message, and ends the
// program with exit code 0. Whoever started the door hears the message too (TellWhyItEnds).
[[noreturn]] void KitFatal(Kit& kit, std::string_view message, std::string_view detail = {});
// Tells whoever started the door (standard error, which a BBS keeps in its log) why it ends:
// `message` as the local screen shows it, made one line without the kit's marks, and `detail`,
// words the screen has no room for, in brackets after it.
void TellWhyItEnds(Kit& kit, std::string_view message, std::string_view detail = {});

}  // namespace kit
