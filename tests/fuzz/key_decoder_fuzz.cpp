// The terminal front end's key decoding on any input events and key names: what the terminal
// library hands over (a character or a key code, maybe after an ESC) and the names of the keys
// it knows only by name, turned into the PC keyboard's (character, scan code) pairs.
//
// The input: events of five bytes each (flags: bit 0 a key code, bit 1 after an ESC; then the
// code, little-endian); what is left over is a key name, tried as the terminal's name and as a
// script's name.
//
// Beyond not crashing: every pair is one a PC keyboard gives (an extended key has a scan code,
// none is beyond the enhanced keyboard's), a plain ASCII character types itself, a character
// beyond ASCII types its PC character set code, and a script's key name means the same key in
// any letter case.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pc/charset/cp437.h"
#include "pc/terminal/key_translation.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;
using pc::KeyStroke;
using pc::TerminalKey;

constexpr std::size_t kEventSize = 5;
constexpr std::uint8_t kKeyCodeFlag = 0x01;
constexpr std::uint8_t kAltFlag = 0x02;
constexpr std::uint8_t kHighestScanCode = 0xA6;  // the enhanced keyboard's last (Alt-keypad Enter)
constexpr char32_t kDelete = 0x7F;

bool Same(const KeyStroke& a, const KeyStroke& b) {
  return a.character == b.character && a.scanCode == b.scanCode;
}

void CheckPair(const KeyStroke& key) {
  Require(key.scanCode <= kHighestScanCode, "a scan code the keyboard has");
  Require(key.character != 0 || key.scanCode != 0, "an extended key has a scan code");
}

void CheckCharacter(char32_t c, bool alt, const std::optional<KeyStroke>& key) {
  if (c < 0x20) {
    Require(key.has_value() && key->character == c, "a control character types itself");
  } else if (c == kDelete) {
    Require(key.has_value() && key->character == '\b', "DEL is the Backspace key");
  } else if (c < kDelete) {
    Require(key.has_value(), "every ASCII character has a key");
    if (!alt || c == ' ') {
      Require(key->character == c, "an ASCII character types itself");
    } else {
      Require(key->character == 0, "Alt with a key gives only its code");
    }
  } else if (key) {
    Require(key->scanCode == 0 && pc::Cp437ToUnicode(key->character) == c,
            "a character beyond ASCII types its PC character set code");
  }
}

void CheckEvent(const std::uint8_t* event) {
  TerminalKey key;
  key.kind =
      (event[0] & kKeyCodeFlag) != 0 ? TerminalKey::Kind::kKeyCode : TerminalKey::Kind::kCharacter;
  key.alt = (event[0] & kAltFlag) != 0;
  std::memcpy(&key.code, event + 1, sizeof key.code);
  const std::optional<KeyStroke> stroke = pc::TranslateKey(key);
  if (stroke) CheckPair(*stroke);
  if (key.kind == TerminalKey::Kind::kCharacter && key.code >= 0) {
    CheckCharacter(static_cast<char32_t>(key.code), key.alt, stroke);
  }
}

std::string WithCase(std::string_view name, bool upper) {
  std::string out(name);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void CheckName(std::string_view name) {
  if (const auto key = pc::TranslateNamedKey(name)) {
    CheckPair(*key);
    Require(key->character == 0, "a cursor key by name is an extended key");
  }
  const auto named = pc::KeyNamed(name);
  if (named) CheckPair(*named);
  const auto upper = pc::KeyNamed(WithCase(name, true));
  const auto lower = pc::KeyNamed(WithCase(name, false));
  Require(named.has_value() == upper.has_value() && named.has_value() == lower.has_value(),
          "a key name is known in any letter case");
  if (named) Require(Same(*named, *upper) && Same(*named, *lower), "any case names the same key");
}

// The sequences taught to the terminal library must not clash: each starts with ESC and none
// is given twice.
void CheckSequencesOnce() {
  static const bool checked = [] {
    std::set<std::string> seen;
    for (const pc::KeySequence& sequence : pc::KnownKeySequences()) {
      Require(sequence.bytes.size() >= 3 && sequence.bytes[0] == '\x1b', "a sequence starts ESC");
      Require(seen.insert(sequence.bytes).second, "no sequence is given twice");
      Require(sequence.keyCode != 0 || pc::TranslateNamedKey(sequence.name).has_value(),
              "a named sequence's name is known");
    }
    return true;
  }();
  (void)checked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckSequencesOnce();
  std::size_t at = 0;
  for (; at + kEventSize <= size; at += kEventSize) CheckEvent(data + at);
  CheckName(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckName(std::string_view(reinterpret_cast<const char*>(data + at), size - at));
  return 0;
}
