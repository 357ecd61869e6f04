// Time accounting from the BIOS tick count: seconds since a stamp, the caller's time left, the
// idle time-out and the status bar's refresh.
#pragma once

#include <cstdint>

#include "kit/kit.h"
#include "platform/bios.h"

namespace kit {

// The current BIOS tick count (platform::ReadTickCount), as a stamp.
std::int32_t TakeStamp(Kit& kit);

// Whole seconds since the stamp; a stamp from before midnight still counts forward.
std::int32_t SecondsSince(Kit& kit, std::int32_t stamp);
// timeLeft less the seconds since startTicks; may be zero or negative.
std::int32_t SecondsLeft(Kit& kit);
// 300 less the seconds since lastKeyTicks.
std::int32_t IdleSecondsLeft(Kit& kit);
// 1 less the seconds since lastRefreshTicks.
std::int32_t RefreshSecondsLeft(Kit& kit);
// Adds the seconds (the sysop's time keys) to timeLeft, with no bound.
void AdjustTime(Kit& kit, std::int16_t seconds);

}  // namespace kit
