#include "kit/time.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "kit/status_bar.h"

namespace kit {
namespace {

// The BIOS tick rate, as the kit has always rounded it, in extended precision.
constexpr long double kTicksPerSecond = 18.2L;

constexpr std::int32_t kSecondsPerYear = 31536000;
constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::int32_t kSecondsPerHour = 3600;
constexpr std::int32_t kSecondsPerMinute = 60;

// Tick arithmetic: signed 32-bit, wrapping rather than overflowing, as the BIOS count's copies
// do.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrappingSubtract(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Sums of seconds of time left stop at the ends of the record's longint: a huge allowance
// given five more minutes stays huge, and a hugely negative one stays used up.
std::int32_t SaturatingAdd(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// The seconds in a tick difference, taken apart into years, days, hours, minutes and seconds
// and put back together; the years are dropped and, for a negative difference, so are the
// days and hours.
std::int32_t TicksToSeconds(std::int32_t delta) {
  const auto secs = static_cast<std::int32_t>(static_cast<long double>(delta) / kTicksPerSecond);
  std::int32_t rest = secs % kSecondsPerYear;
  const std::int32_t days = rest / kSecondsPerDay;
  rest %= kSecondsPerDay;
  const std::int32_t hours = rest / kSecondsPerHour;
  rest %= kSecondsPerHour;
  const std::int32_t minutes = rest / kSecondsPerMinute;
  const std::int32_t seconds = rest % kSecondsPerMinute;

  std::int32_t result = 0;
  if (days > 0) result += days * kSecondsPerDay;
  if (hours > 0) result += hours * kSecondsPerHour;
  return result + minutes * kSecondsPerMinute + seconds;
}

// The ticks from the stamp to `now`, counted on through midnight.
std::int32_t TicksFromTo(std::int32_t stamp, std::int32_t now) {
  const std::int32_t delta = WrappingSubtract(now, stamp);
  return delta < 0 ? WrappingAdd(delta, platform::kTicksPerDay) : delta;
}

}  // namespace

std::int32_t TakeStamp(Kit& kit) {
  return platform::ReadTickCount(kit.pc.memory);
}

// The BIOS count starts again at 0 at midnight, so a stamp taken before midnight is larger
// than the count after it: a day's ticks are added back, and time left, the idle time-out and
// the refresh go on counting through midnight.
std::int32_t SecondsSince(Kit& kit, std::int32_t stamp) {
  return TicksToSeconds(TicksSince(kit, stamp));
}

std::int32_t TicksSince(Kit& kit, std::int32_t stamp) {
  return TicksFromTo(stamp, TakeStamp(kit));
}

std::int32_t TicksUntilSecondsSince(std::int32_t now, std::int32_t stamp, std::int32_t seconds,
                                    std::int32_t most) {
  const std::int32_t since = TicksFromTo(stamp, now);
  const auto reached = [&](std::int32_t ticks) { return TicksToSeconds(since + ticks) >= seconds; };
  if (reached(0)) return 0;
  // A second is 18.2 ticks, rounded down: a first guess, then the exact first tick.
  const long double guess = std::ceil(seconds * kTicksPerSecond) - since;
  std::int32_t ticks = guess >= most ? most : std::max(1, static_cast<std::int32_t>(guess));
  while (ticks > 1 && reached(ticks - 1)) --ticks;
  while (ticks < most && !reached(ticks)) ++ticks;
  return ticks;
}

std::int32_t SecondsLeft(Kit& kit) {
  return SaturatingAdd(kit.drop.timeLeft(), -std::int64_t{SecondsSince(kit, kit.startTicks)});
}

std::int32_t IdleSecondsLeft(Kit& kit) {
  return kIdleLimitSeconds - SecondsSince(kit, kit.lastKeyTicks);
}

std::int32_t RefreshSecondsLeft(Kit& kit) {
  return kRefreshSeconds - SecondsSince(kit, kit.lastRefreshTicks);
}

void AdjustTime(Kit& kit, std::int16_t seconds) {
  kit.drop.setTimeLeft(SaturatingAdd(kit.drop.timeLeft(), seconds));
  if (kit.drop.statusBarOn()) DrawStatusBar(kit, StatusPart::kTimeLeft);
}

}  // namespace kit
