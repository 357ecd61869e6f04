#include "kit/sysop_chat.h"

#include <cstdint>

#include "kit/colour_writer.h"
#include "kit/helpers.h"
#include "kit/input_poll.h"
#include "kit/output.h"
#include "kit/status_bar.h"
#include "kit/time.h"

namespace kit {
namespace {

constexpr char kGreeting[] = "\r\n\nThis is Sysop, How can I help you?\r\n";
constexpr char kEndedByKey[] = "\r\n\nEnding Chat.\r\n";
constexpr char kEndedByExit[] = "\r\n\n@X07Ending Chat.\r\n";
constexpr char kExitWord[] = "EXIT";
constexpr char kSysopColour[] = "@X02";
constexpr char kCallerColour[] = "@X05";
constexpr char kEraseOne[] = "\b \b";

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEraseLine = 24;  // ^X
constexpr std::uint8_t kFirstPrintable = 32;

constexpr std::size_t kWrapColumn = 80;  // the line is kept to this many characters
constexpr std::size_t kTabLimit = 79;    // a TAB adds nothing from here on
constexpr std::size_t kTabStop = 8;

enum class Side : std::uint8_t { kSysop, kCaller };

// The colour switch made after every poll: at the first key from the other side.
void FollowTheTypist(Kit& kit, Side& lastSide) {
  const Side now = kit.keyFromLocal ? Side::kSysop : Side::kCaller;
  if (now == lastSide) return;
  if (kit.emulation == "ANS") WriteColour(kit, now == Side::kSysop ? kSysopColour : kCallerColour);
  lastSide = now;
}

void Tab(Kit& kit, std::string& line) {
  if (line.size() >= kTabLimit) return;
  const std::size_t spaces = kTabStop - line.size() % kTabStop;
  for (std::size_t i = 0; i < spaces; ++i) {
    WriteBoth(kit, " ");
    line += ' ';
  }
}

void Enter(Kit& kit, std::string& line) {
  WriteBothLine(kit, "");
  if (UpperText(line) == kExitWord) {
    kit.chatActive = false;
    WriteColour(kit, kEndedByExit);
  }
  line.clear();
}

void Printable(Kit& kit, std::string& line, std::uint8_t ch) {
  line += static_cast<char>(ch);
  if (WrapChatLine(kit, line)) {
    WriteBoth(kit, "\r\n" + line);
  } else {
    WriteBoth(kit, std::string(1, static_cast<char>(ch)));
  }
}

void HandleChatChar(Kit& kit, std::string& line, std::uint8_t ch) {
  if (ch == kBackspace) {
    EraseChars(kit, 1);
    if (!line.empty()) line.pop_back();
  } else if (ch == kTab) {
    Tab(kit, line);
  } else if (ch == kEnter) {
    Enter(kit, line);
  } else if (ch == kEraseLine) {
    EraseChars(kit, static_cast<std::uint8_t>(line.size()));
    line.clear();
  } else if (ch >= kFirstPrintable) {
    Printable(kit, line, ch);
  }
}

}  // namespace

void SysopChat(Kit& kit) {
  if (!kit.chatActive) {
    WriteColour(kit, kEndedByKey);
    return;
  }
  WriteColour(kit, kGreeting);
  kit.drop.setSysopChatted(true);
  kit.drop.setSysopPaged(false);
  Side lastSide = Side::kSysop;
  if (!kit.drop.userName().empty() && kit.drop.statusBarOn()) {
    DrawStatusBar(kit, StatusPart::kWhole);
  }
  if (kit.emulation == "ANS") WriteColour(kit, kSysopColour);

  std::string line;
  do {
    kit.lastKeyTicks = TakeStamp(kit);  // no idle time-out while a chat runs
    const std::uint8_t ch = PollInput(kit, IdleWait::kUntilTheKitHasWork);
    FollowTheTypist(kit, lastSide);
    HandleChatChar(kit, line, ch);
  } while (kit.chatActive);
}

// The line is wrapped once it holds more than 79 characters. After a TAB has filled it to 80,
// the next character makes 81: the wrap then works on the whole line, so that character is
// kept and echoed like any other (the erasures run from the last space to the character before
// the new one).
bool WrapChatLine(Kit& kit, std::string& line) {
  if (line.size() < kWrapColumn) return false;
  const std::size_t lastSpace = line.rfind(' ');
  if (line.back() == ' ' || lastSpace == std::string::npos) {
    line.clear();
    return false;
  }
  // Positions from the last space up to the character before the one just added are on both
  // screens: the unfinished word and the space before it.
  for (std::size_t at = lastSpace; at + 1 < line.size(); ++at) WriteBoth(kit, kEraseOne);
  line.erase(0, lastSpace + 1);
  return true;
}

}  // namespace kit
