// Time accounting from the BIOS tick count: seconds since a stamp, the caller's time left, the
// idle time-out and the status bar's refresh.
#pragma once

#include <cstdint>

#include "kit/kit.h"
#include "platform/bios.h"

namespace kit {

inline constexpr std::int32_t kIdleLimitSeconds = 300;
inline constexpr std::int32_t kRefreshSeconds = 1;  // the status bar's clock

// The current BIOS tick count (platform::ReadTickCount), as a stamp.
std::int32_t TakeStamp(Kit& kit);

// Ticks since the stamp; a stamp from before midnight still counts forward.
std::int32_t TicksSince(Kit& kit, std::int32_t stamp);
// Whole seconds since the stamp, counted the same way.
std::int32_t SecondsSince(Kit& kit, std::int32_t stamp);
// timeLeft less the seconds since startTicks; may be zero or negative, and stops at the
// longint's lowest value rather than wrapping.
std::int32_t SecondsLeft(Kit& kit);
// 300 less the seconds since lastKeyTicks.
std::int32_t IdleSecondsLeft(Kit& kit);
// 1 less the seconds since lastRefreshTicks.
std::int32_t RefreshSecondsLeft(Kit& kit);
// The ticks from the count `now` until SecondsSince(stamp) reaches `seconds`: 0 when it has,
// `most` at the most.
std::int32_t TicksUntilSecondsSince(std::int32_t now, std::int32_t stamp, std::int32_t seconds,
                                    std::int32_t most);
// Adds the seconds (the sysop's time keys) to timeLeft, with no bound but the longint's range,
// where the sum stops rather than wraps.
void AdjustTime(Kit& kit, std::int16_t seconds);

}  // namespace kit
