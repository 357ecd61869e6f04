// The status bar: the caller's name, level, transfers, time left, the kit's flags and the free
// memory on the top two rows of the local screen. Local only: nothing of it reaches the caller
// or the capture file. Drawn straight into the text page's cells, so it never moves the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/kit.h"

namespace kit {

// What DrawStatusBar draws.
enum class StatusPart : std::uint8_t {
  kWhole = 1,       // every field
  kName = 2,        // name and second line
  kTimeLeft = 3,    // time left (only with a name), then free memory: the once-a-second refresh
  kBackground = 4,  // both rows blank in the status colours
  kFlags = 5,       // the five flag letters
  kErase = 6,       // both rows blank in attribute 0
};

// Does not look at statusBarOn: callers test it first (except the F10 switch-off, which erases
// the bar after clearing it).
void DrawStatusBar(Kit& kit, StatusPart part);

// The text's characters into consecutive cells from (column, row), 1-based, each with the
// attribute (background * 16 + foreground) kept to 8 bits. No clipping and no wrap: past
// column 80 the text runs on into the next row's cells.
void StatusWrite(Kit& kit, int column, int row, std::string_view text, int foreground,
                 int background);

// A transfer total: rounded to the nearest whole number, halves away from zero, in plain
// decimal with "-" before a negative value.
std::string VolumeText(double volume);

}  // namespace kit
