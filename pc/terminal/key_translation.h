// What the sysop's terminal delivers, translated into the (character, scan code) pairs a PC
// keyboard puts into the BIOS buffer. Pure tables, so it is tested without a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/hardware/keyboard_buffer.h"

namespace pc {

// One input event from the terminal library (ncursesw's get_wch).
struct TerminalKey {
  enum class Kind : std::uint8_t {
    kCharacter,  // `code` is a Unicode character
    kKeyCode,    // `code` is one of the library's KEY_ codes
  };
  Kind kind = Kind::kCharacter;
  std::int32_t code = 0;
  bool alt = false;  // came right after an ESC: the terminal's way to send Alt/Meta
};

// The BIOS pair for a key, or nothing for a key the PC keyboard has no code for.
std::optional<KeyStroke> TranslateKey(const TerminalKey& key);

// Cursor keys with modifiers that the terminal description names itself ("kUP5" is Ctrl-Up,
// "kLFT3" Alt-Left, "kDC2" Shift-Delete): the library gives these codes beyond its fixed ones,
// known only by name.
std::optional<KeyStroke> TranslateNamedKey(std::string_view name);

// The pair for a key by its name, as scripts of the sysop's keys write it: F1..F12, Shift-F1,
// Ctrl-F1, Alt-F1 (to F12), Alt-A..Alt-Z, Alt-0..Alt-9, Ctrl-A..Ctrl-Z, PgUp, PgDn, Home, End,
// Ins, Del, Up, Down, Left, Right, Esc, Enter, Tab, Backspace. Any letter case; nothing for an
// unknown name.
std::optional<KeyStroke> KeyNamed(std::string_view name);

// The byte sequences xterm, tmux and their relatives send for function keys with Shift, Ctrl and
// Alt, for cursor keys with modifiers, and the other common forms of the plain editing and
// function keys. A terminal description lists only some (screen-256color has no modified keys
// although tmux sends them, xterm-256color knows Home only as ESC O H while tmux sends ESC [ 1 ~);
// the rest are added where they do not clash.
struct KeySequence {
  std::string bytes;
  std::int32_t keyCode = 0;  // a function key: the library's code for it
  std::string name;          // a cursor key: its name for TranslateNamedKey ("kLFT5")
};
std::vector<KeySequence> KnownKeySequences();

}  // namespace pc
