/*
 * Turns the character stream meant for the caller into console calls, as a three-state machine
 * whose state lives in the Kit. Plain text goes straight to the console; ESC and "[" open a
 * sequence, whose digits and semicolons gather in ansiParams until another character ends it and
 * picks the command. Commands take parameters off the front of that string, so the order of their
 * reads is the order of the parameters. What they leave is cleared when the sequence closes.
 */
#include "kit/ansi_local.h"

#include <algorithm>
#include <array>

#include "kit/output.h"
#include "platform/console.h"

namespace kit {
namespace {

constexpr char kEscape = '\x1B';
constexpr char kFormFeed = '\x0C';
constexpr char kSeparator = ';';
constexpr std::size_t kParamLimit = 10;

// Fixed limits of the positioning commands, whatever the window's size.
constexpr int kRowLimit = 25;
constexpr int kColumnLimit = 80;
constexpr int kClearDisplay = 2;

using platform::text_attribute::kBackgroundBits;
using platform::text_attribute::kBackgroundShift;
using platform::text_attribute::kBlinkBit;
using platform::text_attribute::kColourBits;
using platform::text_attribute::kIntensityBit;

// What a reset leaves: light grey on black.
constexpr std::uint8_t kNormalAttribute = 0x07;

// Graphic rendition parameters.
constexpr int kResetAll = 0;
constexpr int kBold = 1;
constexpr int kBlinkOn = 5;
constexpr int kReverse = 7;
constexpr int kFirstForeground = 30;
constexpr int kFirstBackground = 40;
constexpr int kColourCount = 8;

// ANSI colour n is PC colour n with bits 0 and 2 exchanged.
constexpr std::array<std::uint8_t, kColourCount> kPcColourOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A parameter as the movement and rendition commands use it.
int ByteParam(Kit& kit) {
  // Keeps the low byte only: 256 becomes 0, which CountParam then raises to 1.
  return ParseAnsiParam(kit) & 0xFF;
}
// A count or position: 0 means 1.
int CountParam(Kit& kit) {
  return std::max(1, ByteParam(kit));
}

void ClearWindow(Kit& kit) {
  kit.pc.console.Clear();
  KitCursorHome(kit);
}

std::uint8_t Rendition(std::uint8_t attribute, int value) {
  if (value == kResetAll) return kNormalAttribute;
  if (value == kBold) return attribute | kIntensityBit;
  if (value == kBlinkOn) return attribute | kBlinkBit;
  if (value == kReverse) {
    const auto foreground = static_cast<std::uint8_t>(attribute & kColourBits);
    const auto background =
        static_cast<std::uint8_t>((attribute & kBackgroundBits) >> kBackgroundShift);
    // Swaps the two colours and keeps blink: 0x17, light grey on blue, becomes 0x71, and a second
    // 7 swaps it back.
    return static_cast<std::uint8_t>((attribute & kBlinkBit) | foreground << kBackgroundShift |
                                     background);
  }
  if (value >= kFirstForeground && value < kFirstForeground + kColourCount) {
    const std::uint8_t colour = kPcColourOfAnsi[value - kFirstForeground];
    // Background, blink and intensity stay: 31 on 0x07 looks up index 1 and gives 0x04.
    return static_cast<std::uint8_t>((attribute & ~kColourBits) | colour);
  }
  if (value >= kFirstBackground && value < kFirstBackground + kColourCount) {
    const std::uint8_t colour = kPcColourOfAnsi[value - kFirstBackground];
    return static_cast<std::uint8_t>((attribute & ~kBackgroundBits) | colour << kBackgroundShift);
  }
  return attribute;
}

void SelectRendition(Kit& kit) {
  if (kit.config.localIgnoreColour()) return;
  platform::Console& console = kit.pc.console;
  while (!kit.ansiParams.empty()) {
    // Parameters apply left to right, each to the attribute the one before left: "1;33" takes 0x07
    // to 0x0F, then to 0x0E.
    console.SetAttribute(Rendition(console.Attribute(), ByteParam(kit)));
  }
}

void EraseDisplay(Kit& kit) {
  while (!kit.ansiParams.empty()) {
    if (ParseAnsiParam(kit) == kClearDisplay) ClearWindow(kit);
  }
}

void CursorPosition(Kit& kit) {
  // The row must be read first, since each read removes the leading parameter. "12;40" is row 12,
  // column 40; "99" alone is row 25, column 1. GotoXY takes them the other way round.
  const int row = std::min(CountParam(kit), kRowLimit);
  const int column = std::min(CountParam(kit), kColumnLimit);
  kit.pc.console.GotoXY(column, row);
}

// Carries out the command of a final character; one that is not known does nothing.
void RunCommand(Kit& kit, char final) {
  platform::Console& console = kit.pc.console;
  switch (final) {
    case 'H':
    case 'f':
      CursorPosition(kit);
      break;
    case 'A': {
      const int n = CountParam(kit);
      // Relative moves stop at the edge instead of wrapping: 5 up from row 3 gives max(1, -2), row
      // 1.
      console.GotoXY(console.Column(), std::max(1, console.Row() - n));
      break;
    }
    case 'B': {
      const int n = CountParam(kit);
      console.GotoXY(console.Column(), std::min(kRowLimit, console.Row() + n));
      break;
    }
    case 'C': {
      const int n = CountParam(kit);
      console.GotoXY(std::min(kColumnLimit, console.Column() + n), console.Row());
      break;
    }
    case 'D': {
      const int n = CountParam(kit);
      console.GotoXY(std::max(1, console.Column() - n), console.Row());
      break;
    }
    case 'J':
      EraseDisplay(kit);
      break;
    case 'K':
      // Parameters of K are not read; AnsiLocalCommand discards them.
      console.ClearLine();
      break;
    case 'm':
      SelectRendition(kit);
      break;
    case 's':
      // There is one slot, so a second save replaces the first.
      kit.savedColumn = static_cast<std::uint8_t>(console.Column());
      kit.savedRow = static_cast<std::uint8_t>(console.Row());
      break;
    case 'u':
      console.GotoXY(kit.savedColumn, kit.savedRow);
      break;
    default:
      break;
  }
}

}  // namespace

void AnsiLocalChar(Kit& kit, char c) {
  switch (kit.ansiState) {
    case AnsiState::kNormal:
      if (c == kEscape) {
        kit.ansiState = AnsiState::kAfterEscape;
      } else if (c == kFormFeed) {
        ClearWindow(kit);
      } else {
        kit.pc.console.Write(std::string_view(&c, 1));
      }
      break;
    case AnsiState::kAfterEscape:
      if (c == '[') {
        kit.ansiParams.clear();
        kit.ansiState = AnsiState::kInSequence;
      } else {
        // Neither the ESC nor this character is shown.
        kit.ansiState = AnsiState::kNormal;
      }
      break;
    case AnsiState::kInSequence:
      AnsiLocalCommand(kit, c);
      break;
  }
}

void AnsiLocalCommand(Kit& kit, char c) {
  if (IsDigit(c) || c == kSeparator) {
    // The limit counts characters, separators included: "0;1;37;44;5" has 11, so the final 5 is
    // dropped and the first four parameters still apply.
    if (kit.ansiParams.size() < kParamLimit) kit.ansiParams += c;
    return;
  }
  // The command must run before the clear below, because it reads its parameters from ansiParams.
  // Unknown commands end the sequence too.
  RunCommand(kit, c);
  kit.ansiState = AnsiState::kNormal;
  kit.ansiParams.clear();
}

std::uint16_t ParseAnsiParam(Kit& kit) {
  std::string& params = kit.ansiParams;
  const std::size_t separator = params.find(kSeparator);
  const std::size_t digits = separator == std::string::npos ? params.size() : separator;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    // Only digits and separators are ever stored, so each step adds 0 to 9. Masking at every step
    // keeps the value small and gives the same result as one modulo at the end: 70000 becomes
    // 4464.
    value = (value * 10 + static_cast<std::uint32_t>(params[i] - '0')) & 0xFFFF;
  }
  // The separator goes too, so a non-empty string always shrinks and the callers' loops end. ";5"
  // gives 0 and leaves "5".
  params.erase(0, separator == std::string::npos ? params.size() : separator + 1);
  return static_cast<std::uint16_t>(value);
}

}  // namespace kit
