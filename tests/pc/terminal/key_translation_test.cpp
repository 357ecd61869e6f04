/*
 * Checks how terminal input becomes the character and scan code pairs a PC BIOS would deliver.
 * Three routes are covered: characters and curses key codes through TranslateKey, extended key
 * names through TranslateNamedKey, and the raw escape sequences of KnownKeySequences, which are
 * resolved through one of the other two. Expected and actual results are turned into text by Show
 * before they are compared, so a failure prints readable codes and a missing translation can be
 * compared like any other result.
 */
#include "pc/terminal/key_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

// Both macros act only if defined before curses.h is included. The first exposes the
// wide-character declarations; the second keeps curses functions from also being macros, which
// would rewrite ordinary identifiers of the same name in C++ code.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace pc {
namespace {

// Builds a key that arrived as a character. Unicode stops at 0x10FFFF, so the cast to a signed
// 32-bit value loses nothing.
TerminalKey Char(char32_t c, bool alt = false) {
  return {TerminalKey::Kind::kCharacter, static_cast<std::int32_t>(c), alt};
}
// Builds a key that curses reports as a KEY_ constant. The kind has to be kept with the number,
// because curses codes and Unicode code points overlap.
TerminalKey Code(int code, bool alt = false) {
  return {TerminalKey::Kind::kKeyCode, code, alt};
}

// An empty stroke means the key must produce nothing at all, which differs from a pair with a zero
// in it.
struct Case {
  const char* name;
  TerminalKey key;
  std::optional<KeyStroke> stroke;
};

// Gives two hex digits for each half, so F1 as {0, 0x3B} becomes "00/3B". The word "none" can
// never equal such a pair.
std::string Show(const std::optional<KeyStroke>& stroke) {
  if (!stroke) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%02X/%02X", stroke->character, stroke->scanCode);
  return text;
}

// Curses numbers function keys in blocks of twelve: plain from 1, Shift from 13, Ctrl from 25,
// Ctrl-Shift from 37, Alt from 49 and Alt-Shift from 61. KEY_F(38) is therefore Ctrl-Shift-F2, and
// it expects 0x5F, one past Ctrl-F1's 0x5E: Shift adds nothing once Ctrl or Alt is held.
TEST(KeyTranslationTest, GivesTheBiosPairOfEachKey) {
  // Carriage return is Enter, but line feed is Ctrl-J with a different scan code, so the two must
  // stay distinct on the way in. Alt combinations have character 0 and are told apart by scan code
  // alone, while characters beyond ASCII have scan code 0.
  const Case cases[] = {
      // Typing keys carry their key's scan code, shifted or not.
      {"a", Char('a'), KeyStroke{'a', 0x1E}},
      {"A", Char('A'), KeyStroke{'A', 0x1E}},
      {"z", Char('z'), KeyStroke{'z', 0x2C}},
      {"1", Char('1'), KeyStroke{'1', 0x02}},
      {"0", Char('0'), KeyStroke{'0', 0x0B}},
      {"!", Char('!'), KeyStroke{'!', 0x02}},
      {"@", Char('@'), KeyStroke{'@', 0x03}},
      {"space", Char(' '), KeyStroke{' ', 0x39}},
      {"`", Char('`'), KeyStroke{'`', 0x29}},
      {"~", Char('~'), KeyStroke{'~', 0x29}},
      {"backslash", Char('\\'), KeyStroke{'\\', 0x2B}},
      {"|", Char('|'), KeyStroke{'|', 0x2B}},
      {"quote", Char('"'), KeyStroke{'"', 0x28}},
      {"?", Char('?'), KeyStroke{'?', 0x35}},
      {"}", Char('}'), KeyStroke{'}', 0x1B}},
      {"+", Char('+'), KeyStroke{'+', 0x0D}},
      // Editing keys.
      {"Enter", Char('\r'), KeyStroke{0x0D, 0x1C}},
      {"keypad Enter", Code(KEY_ENTER), KeyStroke{0x0D, 0x1C}},
      {"Backspace as DEL", Char(0x7F), KeyStroke{0x08, 0x0E}},
      {"Backspace as BS", Char(0x08), KeyStroke{0x08, 0x0E}},
      {"Backspace key", Code(KEY_BACKSPACE), KeyStroke{0x08, 0x0E}},
      {"Tab", Char('\t'), KeyStroke{0x09, 0x0F}},
      {"Shift-Tab", Code(KEY_BTAB), KeyStroke{0x00, 0x0F}},
      {"Esc", Char(0x1B), KeyStroke{0x1B, 0x01}},
      // Ctrl with letters and the other control characters.
      {"Ctrl-A", Char(0x01), KeyStroke{0x01, 0x1E}},
      {"Ctrl-C", Char(0x03), KeyStroke{0x03, 0x2E}},
      {"Ctrl-J", Char(0x0A), KeyStroke{0x0A, 0x24}},
      {"Ctrl-Q", Char(0x11), KeyStroke{0x11, 0x10}},
      {"Ctrl-Z", Char(0x1A), KeyStroke{0x1A, 0x2C}},
      {"Ctrl-backslash", Char(0x1C), KeyStroke{0x1C, 0x2B}},
      {"Ctrl-2", Char(0x00), KeyStroke{0x00, 0x03}},
      // Function keys in their four shift states.
      {"F1", Code(KEY_F(1)), KeyStroke{0, 0x3B}},
      {"F10", Code(KEY_F(10)), KeyStroke{0, 0x44}},
      {"F11", Code(KEY_F(11)), KeyStroke{0, 0x85}},
      {"F12", Code(KEY_F(12)), KeyStroke{0, 0x86}},
      {"Shift-F1", Code(KEY_F(13)), KeyStroke{0, 0x54}},
      {"Shift-F10", Code(KEY_F(22)), KeyStroke{0, 0x5D}},
      {"Shift-F12", Code(KEY_F(24)), KeyStroke{0, 0x88}},
      {"Ctrl-F1", Code(KEY_F(25)), KeyStroke{0, 0x5E}},
      {"Ctrl-F10", Code(KEY_F(34)), KeyStroke{0, 0x67}},
      {"Ctrl-Shift-F2", Code(KEY_F(38)), KeyStroke{0, 0x5F}},
      {"Alt-F1", Code(KEY_F(49)), KeyStroke{0, 0x68}},
      {"Alt-F10", Code(KEY_F(58)), KeyStroke{0, 0x71}},
      {"Alt-F12", Code(KEY_F(60)), KeyStroke{0, 0x8C}},
      {"Alt-Shift-F3", Code(KEY_F(63)), KeyStroke{0, 0x6A}},
      {"ESC then F5", Code(KEY_F(5), true), KeyStroke{0, 0x6C}},
      // Alt with the letters the sysop keys use, and the rest of the main block.
      {"Alt-Q", Char('q', true), KeyStroke{0, 0x10}},
      {"Alt-A", Char('a', true), KeyStroke{0, 0x1E}},
      {"Alt-S", Char('s', true), KeyStroke{0, 0x1F}},
      {"Alt-F", Char('f', true), KeyStroke{0, 0x21}},
      {"Alt-H", Char('h', true), KeyStroke{0, 0x23}},
      {"Alt-X", Char('x', true), KeyStroke{0, 0x2D}},
      {"Alt-C", Char('c', true), KeyStroke{0, 0x2E}},
      {"Alt-Shift-X", Char('X', true), KeyStroke{0, 0x2D}},
      {"Alt-M", Char('m', true), KeyStroke{0, 0x32}},
      {"Alt-1", Char('1', true), KeyStroke{0, 0x78}},
      {"Alt-9", Char('9', true), KeyStroke{0, 0x80}},
      {"Alt-0", Char('0', true), KeyStroke{0, 0x81}},
      {"Alt-minus", Char('-', true), KeyStroke{0, 0x82}},
      {"Alt-equals", Char('=', true), KeyStroke{0, 0x83}},
      {"Alt-[", Char('[', true), KeyStroke{0, 0x1A}},
      // Cursor block and keypad.
      {"Up", Code(KEY_UP), KeyStroke{0, 0x48}},
      {"Down", Code(KEY_DOWN), KeyStroke{0, 0x50}},
      {"Left", Code(KEY_LEFT), KeyStroke{0, 0x4B}},
      {"Right", Code(KEY_RIGHT), KeyStroke{0, 0x4D}},
      {"Home", Code(KEY_HOME), KeyStroke{0, 0x47}},
      {"End", Code(KEY_END), KeyStroke{0, 0x4F}},
      {"PgUp", Code(KEY_PPAGE), KeyStroke{0, 0x49}},
      {"PgDn", Code(KEY_NPAGE), KeyStroke{0, 0x51}},
      {"Insert", Code(KEY_IC), KeyStroke{0, 0x52}},
      {"Delete", Code(KEY_DC), KeyStroke{0, 0x53}},
      {"Shift-Left", Code(KEY_SLEFT), KeyStroke{0, 0x4B}},
      {"keypad 9", Code(KEY_A3), KeyStroke{0, 0x49}},
      {"keypad 1", Code(KEY_C1), KeyStroke{0, 0x4F}},
      // Characters beyond ASCII become their code in the PC character set.
      {"e acute", Char(U'\u00E9'), KeyStroke{0x82, 0}},
      {"pound", Char(U'\u00A3'), KeyStroke{0x9C, 0}},
      {"full block", Char(U'\u2588'), KeyStroke{0xDB, 0}},
      {"smiley", Char(U'\u263A'), KeyStroke{0x01, 0}},
      {"square", Char(U'\u25A0'), KeyStroke{0xFE, 0}},
      {"euro (not in the set)", Char(U'\u20AC'), std::nullopt},
      {"CJK (not in the set)", Char(U'\u4E2D'), std::nullopt},
      // Keys the PC keyboard has no code for.
      {"mouse", Code(KEY_MOUSE), std::nullopt},
      {"key beyond the set", Code(KEY_F(0)), std::nullopt},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run names every wrong row.
  for (const Case& c : cases) {
    EXPECT_EQ(Show(TranslateKey(c.key)), Show(c.stroke)) << c.name;
  }
}

// These keys have no KEY_ constant, so they are recognised by capability name. The final digit is
// 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl: kEND7 is 1 + 2 + 4, Ctrl-Alt-End. A name with no
// digit, an unsupported digit or an unknown stem must give nothing.
TEST(KeyTranslationTest, ModifiedCursorKeysByName) {
  const std::pair<const char*, std::optional<KeyStroke>> cases[] = {
      {"kUP2", KeyStroke{0, 0x48}},   // Shift-Up is Up
      {"kUP5", KeyStroke{0, 0x8D}},   // Ctrl-Up
      {"kLFT5", KeyStroke{0, 0x73}},  // Ctrl-Left
      {"kRIT5", KeyStroke{0, 0x74}},  // Ctrl-Right
      {"kHOM5", KeyStroke{0, 0x77}},  // Ctrl-Home
      {"kNXT5", KeyStroke{0, 0x76}},  // Ctrl-PgDn
      {"kPRV5", KeyStroke{0, 0x84}},  // Ctrl-PgUp
      {"kLFT3", KeyStroke{0, 0x9B}},  // Alt-Left
      {"kDN3", KeyStroke{0, 0xA0}},   // Alt-Down
      {"kDC2", KeyStroke{0, 0x53}},   // Shift-Delete
      {"kEND7", KeyStroke{0, 0x75}},  // Ctrl-Alt-End counts as Ctrl-End
      {"kUP", std::nullopt},         {"kUP9", std::nullopt}, {"kxOUT", std::nullopt},
  };
  for (const auto& [name, stroke] : cases) {
    EXPECT_EQ(Show(TranslateNamedKey(name)), Show(stroke)) << name;
  }
}

// Terminal descriptions do not list every form a key comes in (screen-256color has no modified
// keys, xterm-256color no ESC [ 1 ~ for Home); the added sequences must stand for the right keys.
TEST(KeyTranslationTest, KnownKeySequencesMeanTheirKeys) {
  const std::vector<KeySequence> sequences = KnownKeySequences();
  // Looks a sequence up by its exact bytes and translates the first match. A nonempty name takes
  // precedence over the key code; bytes that are not listed give an empty result, which then fails
  // against the expected pair.
  auto strokeOf = [&](const std::string& bytes) -> std::optional<KeyStroke> {
    for (const KeySequence& sequence : sequences) {
      if (sequence.bytes != bytes) continue;
      if (!sequence.name.empty()) return TranslateNamedKey(sequence.name);
      return TranslateKey(Code(sequence.keyCode));
    }
    return std::nullopt;
  };
  // The number after the semicolon is the same modifier digit as in the key names. In ESC [ 21 ; 5
  // ~ the 21 stands for F10 and the 5 for Ctrl, hence 0x67.
  const std::pair<const char*, KeyStroke> cases[] = {
      {"\x1b[1;2P", {0, 0x54}},   // Shift-F1
      {"\x1b[1;2S", {0, 0x57}},   // Shift-F4
      {"\x1b[15;2~", {0, 0x58}},  // Shift-F5
      {"\x1b[21;2~", {0, 0x5D}},  // Shift-F10
      {"\x1b[1;5P", {0, 0x5E}},   // Ctrl-F1
      {"\x1b[21;5~", {0, 0x67}},  // Ctrl-F10
      {"\x1b[24;5~", {0, 0x8A}},  // Ctrl-F12
      {"\x1b[1;3P", {0, 0x68}},   // Alt-F1
      {"\x1b[21;3~", {0, 0x71}},  // Alt-F10
      {"\x1b[1;2H", {0, 0x47}},   // Shift-Home
      {"\x1b[1~", {0, 0x47}},     // Home as tmux sends it
      {"\x1b[4~", {0, 0x4F}},     // End as tmux sends it
      {"\x1b[A", {0, 0x48}},      // Up in the cursor mode a terminal starts in
      {"\x1b[11~", {0, 0x3B}},    // F1 of older xterms
      {"\x1b[1;5D", {0, 0x73}},   // Ctrl-Left
      {"\x1b[1;3A", {0, 0x98}},   // Alt-Up
      {"\x1b[3;2~", {0, 0x53}},   // Shift-Delete
      {"\x1b[6;5~", {0, 0x76}},   // Ctrl-PgDn
  };
  for (const auto& [bytes, stroke] : cases) {
    // Skipping the first byte keeps a raw ESC out of the failure message, where it could act on
    // the terminal showing it.
    EXPECT_EQ(Show(strokeOf(bytes)), Show(stroke)) << bytes + 1;
  }

  // The same bytes listed twice would be ambiguous, and strokeOf would hide the second entry
  // behind the first. The insertion reports false for such a repeat.
  std::set<std::string> distinct;
  for (const KeySequence& sequence : sequences) {
    EXPECT_TRUE(distinct.insert(sequence.bytes).second) << sequence.bytes.substr(1);
    // This runs over the full list, not just the sequences in the table above, so an added entry
    // whose name or code has no translation fails here.
    const std::optional<KeyStroke> stroke = sequence.name.empty()
                                                ? TranslateKey(Code(sequence.keyCode))
                                                : TranslateNamedKey(sequence.name);
    EXPECT_TRUE(stroke.has_value()) << sequence.bytes.substr(1);
  }
}

}  // namespace
}  // namespace pc
