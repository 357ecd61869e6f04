#include "kit/colour_writer.h"

#include <array>
#include <string>

#include "kit/helpers.h"
#include "kit/output.h"
#include "kit/pause_prompt.h"

namespace kit {
namespace {

constexpr char kCodeStart = '@';
constexpr char kPause = '\x01';
constexpr char kWordEnd = ' ';
constexpr char kNoBackground = ' ';  // what the foreground codes A to F leave in lastBackground
constexpr char kClearWord[] = "@CLS@";
// ANSI.SYS and the BBS terminals home the cursor on ESC [2J; VT100-style terminals (xterm,
// PuTTY, tmux) leave it where it was, so the home is sent as well: the caller's cursor must be
// where the kit cursor goes, or the door's positioned text lands on the wrong rows.
constexpr char kClearScreen[] = "\x1B[2J\x1B[H";
constexpr std::size_t kColourCodeLength = 4;

// The sequences sent to the caller, indexed by the code character's colour.
constexpr std::array<const char*, 8> kBackgroundSequences = {
    "\x1B[0m",       "\x1B[0;34;44m", "\x1B[0;34;42m", "\x1B[0;34;46m",
    "\x1B[0;34;41m", "\x1B[0;34;45m", "\x1B[0;34;43m", "\x1B[0;34;47m",
};
constexpr std::array<const char*, 16> kForegroundSequences = {
    "\x1B[30m",   "\x1B[34m",   "\x1B[32m",   "\x1B[36m",   "\x1B[31m",   "\x1B[35m",
    "\x1B[33m",   "\x1B[37m",   "\x1B[1;30m", "\x1B[1;34m", "\x1B[1;32m", "\x1B[1;36m",
    "\x1B[1;31m", "\x1B[1;35m", "\x1B[1;33m", "\x1B[0;1m",
};

// The colour of a foreground character, "0" to "9" and "A" to "F" (upper case only); -1 for
// any other character.
int ForegroundColour(char f) {
  if (f >= '0' && f <= '9') return f - '0';
  if (f >= 'A' && f <= 'F') return f - 'A' + 10;
  return -1;
}

void ApplyColourCode(Kit& kit, char background, char foreground) {
  if (kit.emulation != "ANS") return;
  platform::Console& console = kit.pc.console;
  if (background >= '0' && background <= '7' && background != kit.lastBackground) {
    kit.lastBackground = background;
    const int colour = background - '0';
    SendRemote(kit, kBackgroundSequences[colour]);
    console.SetBackground(static_cast<std::uint8_t>(colour));
  }
  const int colour = ForegroundColour(foreground);
  if (colour < 0) return;
  if (colour >= 10) kit.lastBackground = kNoBackground;
  console.SetForeground(static_cast<std::uint8_t>(colour));  // also clears the blink bit
  SendRemote(kit, kForegroundSequences[colour]);
}

// The "@"-word that starts at s[start]: upper-cased, up to and including the first later "@"
// or space, or to the end of s. Returns where the text after it begins.
std::size_t TakeWord(std::string_view s, std::size_t start, std::string& word) {
  word = kCodeStart;
  std::size_t i = start + 1;
  while (i < s.size()) {
    const char c = UpperChar(s[i++]);
    word += c;
    if (c == kCodeStart || c == kWordEnd) break;
  }
  // A ":A" or ":B" suffix is dropped from the first ":" on.
  if (word.find(":A") != std::string::npos || word.find(":B") != std::string::npos) {
    word.resize(word.find(':'));
    word += kCodeStart;
  }
  return i;
}

void WriteWord(Kit& kit, const std::string& word) {
  if (word == kClearWord) {
    kit.pc.console.Clear();
    SendRemote(kit, kClearScreen);
    KitCursorHome(kit);
    return;
  }
  kit.visibleCount = static_cast<std::uint8_t>(kit.visibleCount + word.size());
  WriteDirect(kit, word);
}

}  // namespace

void WriteColour(Kit& kit, std::string_view s) {
  CursorHide(kit);
  kit.visibleCount = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const bool lastPosition = i + 1 == s.size();
    if (c == kCodeStart && !lastPosition && UpperChar(s[i + 1]) == 'X') {
      // A code cut short by the end of s applies nothing: half a code would send the caller a
      // background sequence, which resets the colours, without the foreground meant to follow.
      if (i + kColourCodeLength <= s.size()) ApplyColourCode(kit, s[i + 2], s[i + 3]);
      i += kColourCodeLength;
    } else if (c == kCodeStart && !lastPosition) {
      std::string word;
      i = TakeWord(s, i, word);
      WriteWord(kit, word);
    } else if (c == kPause) {
      CursorShow(kit);
      PausePrompt(kit);
      CursorHide(kit);
      ++i;
    } else {
      WriteDirect(kit, std::string_view(&c, 1));
      ++kit.visibleCount;
      ++i;
    }
  }
  SetHardwareCursor(kit, kit.kitColumn, kit.kitRow);
  CursorShow(kit);
}

void WriteColourLine(Kit& kit, std::string_view s) {
  WriteColour(kit, WithLineEnd(s));
}

}  // namespace kit
