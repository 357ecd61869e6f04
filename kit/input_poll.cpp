#include "kit/input_poll.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "kit/caller_port.h"
#include "kit/colour_writer.h"
#include "kit/startup.h"
#include "kit/status_bar.h"
#include "kit/sysop_chat.h"
#include "kit/sysop_keys.h"
#include "kit/time.h"

namespace kit {
namespace {

constexpr std::uint8_t kEscape = 27;
constexpr std::int32_t kWarningSeconds = 120;
constexpr char kTwoMinuteWarning[] = "\r\nWarning only 2 minutes left!!!\r\n\n";

// A terminal sends a whole cursor-key sequence at once; a third of a second (6 ticks) is
// plenty for the two characters after the ESC.
constexpr std::int32_t kSequenceWaitTicks = 6;

// The caller's cursor-key sequences after ESC, and the flag each one sets.
struct CursorSequence {
  char second;
  char third;
  bool Kit::*flag;
};
constexpr CursorSequence kCursorSequences[] = {
    {'[', 'A', &Kit::keyUp},    {'[', 'B', &Kit::keyDown}, {'[', 'D', &Kit::keyLeft},
    {'[', 'C', &Kit::keyRight}, {'[', 'H', &Kit::keyHome}, {'[', 'K', &Kit::keyEnd},
};

[[noreturn]] void CarrierGone(Kit& kit) {
  kit.drop.setCarrierLost(true);
  EndTheDoor(kit);
}

// The next character of an escape sequence, or none when the sequence did not come whole in
// time. A carrier that drops meanwhile ends the door as at any other poll.
std::optional<std::uint8_t> NextSequenceChar(Kit& kit, std::int32_t escapeTicks) {
  for (;;) {
    if (CallerCharReady(kit)) return CallerGetChar(kit);
    if (!CallerCarrier(kit)) CarrierGone(kit);
    if (TicksSince(kit, escapeTicks) > kSequenceWaitTicks) return std::nullopt;
    kit.pc.cpu.Halt();  // nothing yet: the next character or tick comes as an interrupt
  }
}

// After the caller's ESC: the two characters that may make it a cursor key.
void ReadEscapeSequence(Kit& kit) {
  const std::int32_t escapeTicks = TakeStamp(kit);
  const std::optional<std::uint8_t> second = NextSequenceChar(kit, escapeTicks);
  if (!second) return;
  const std::optional<std::uint8_t> third = NextSequenceChar(kit, escapeTicks);
  if (!third) return;
  for (const CursorSequence& sequence : kCursorSequences) {
    if (*second == static_cast<std::uint8_t>(sequence.second) &&
        *third == static_cast<std::uint8_t>(sequence.third)) {
      kit.*sequence.flag = true;
    }
  }
}

std::uint8_t ReadLocalKey(Kit& kit) {
  return static_cast<std::uint8_t>(kit.pc.console.ReadKey());
}

// Steps 6 to 10: the time-out, the two-minute warning, the idle time-out and the refresh.
void WatchTheTime(Kit& kit) {
  if (SecondsLeft(kit) <= 0) EndTheDoor(kit);
  if (SecondsLeft(kit) <= kWarningSeconds && !kit.twoMinuteWarned) {
    kit.twoMinuteWarned = true;
    WriteColour(kit, kTwoMinuteWarning);
  }
  if (SecondsLeft(kit) > kWarningSeconds && kit.twoMinuteWarned) kit.twoMinuteWarned = false;
  if (IdleSecondsLeft(kit) <= 0) EndTheDoor(kit);
  if (RefreshSecondsLeft(kit) <= 0) {
    if (kit.drop.statusBarOn()) DrawStatusBar(kit, StatusPart::kTimeLeft);
    kit.lastRefreshTicks = TakeStamp(kit);
  }
}

// The ticks until WatchTheTime has something to do: the time-out, the two-minute warning, the
// idle time-out or the status bar's refresh, whichever comes first. At most a minute, so that a
// long call's clock is still looked at now and then whatever it did at midnight.
std::uint32_t TicksUntilTheTimeMatters(Kit& kit) {
  constexpr std::int32_t kLongestWait = 1092;
  const std::int32_t now = TakeStamp(kit);
  std::int32_t ticks = kLongestWait;
  const auto watch = [&](std::int32_t stamp, std::int32_t seconds) {
    ticks = std::min(ticks, TicksUntilSecondsSince(now, stamp, seconds, ticks));
  };
  const std::int32_t timeLeft = kit.drop.timeLeft();
  watch(kit.startTicks, timeLeft);
  if (!kit.twoMinuteWarned && timeLeft > kWarningSeconds) {
    watch(kit.startTicks, timeLeft - kWarningSeconds);
  }
  watch(kit.lastKeyTicks, kIdleLimitSeconds);
  if (kit.drop.statusBarOn()) watch(kit.lastRefreshTicks, kRefreshSeconds);
  return static_cast<std::uint32_t>(std::max(ticks, 1));
}

}  // namespace

std::uint8_t PollInput(Kit& kit, IdleWait wait) {
  kit.keyUp = kit.keyDown = kit.keyLeft = kit.keyRight = kit.keyHome = kit.keyEnd = false;
  kit.sysopKeyHandled = false;
  std::uint8_t result = 0;
  const bool remote = !kit.drop.localMode();

  if (remote && !CallerCarrier(kit)) CarrierGone(kit);

  // A sysop key that waits is this poll's key; the caller's character then stays in the ring
  // for the next poll instead of being taken and dropped.
  platform::Console& console = kit.pc.console;
  const bool localKeyWaiting = console.KeyReady();
  const bool callerCharWaiting = remote && !localKeyWaiting && CallerCharReady(kit);
  if (callerCharWaiting) {
    result = CallerGetChar(kit);
    kit.keyFromLocal = false;
    if (result == kEscape) ReadEscapeSequence(kit);
  }

  if (localKeyWaiting) {
    result = ReadLocalKey(kit);
    kit.keyFromLocal = true;
    if (result == kEscape && kit.chatActive) {
      kit.sysopKeyHandled = true;
      kit.chatActive = false;
      SysopChat(kit);  // with the flag clear: only the end-of-chat text
    } else if (result == 0) {
      if (console.KeyReady()) SysopKey(kit, ReadLocalKey(kit));
    }
  }

  if (result != 0) kit.lastKeyTicks = TakeStamp(kit);
  WatchTheTime(kit);
  // A poll that found neither a key nor a character lets the CPU idle until the next
  // interrupt, as a DOS program's idle call does: an idle door costs nothing, and the next key
  // still answers at once.
  if (!localKeyWaiting && !callerCharWaiting) {
    if (wait == IdleWait::kUntilTheKitHasWork) {
      kit.pc.cpu.HaltFor(TicksUntilTheTimeMatters(kit));
    } else {
      kit.pc.cpu.Halt();
    }
  }
  return result;
}

void SetScrollWindow(Kit& kit) {
  platform::Console& console = kit.pc.console;
  const int column = console.Column();
  const int row = console.Row();
  const int top = kit.drop.statusBarOn() ? kStatusBarRows + 1 : 1;
  console.SetWindow(1, top, kScreenColumns, kit.screenRows);
  console.GotoXY(column, row);
}

void EndTheDoor(Kit& kit) {
  KitShutdown(kit);
  kit.pc.process.Exit(0);
  std::abort();  // not reached: Exit never returns, which a virtual call cannot promise
}

}  // namespace kit
