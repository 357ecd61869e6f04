#include "pc/terminal/key_translation.h"

#include <array>
#include <utility>

#include "pc/charset/ascii_case.h"
#include "pc/charset/cp437.h"

// Only for the KEY_ code constants; nothing here calls the library.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace pc {
namespace {

// Scan codes of the US keyboard's keys (set 1, as the BIOS reports them).
namespace scan {
constexpr std::uint8_t kEscape = 0x01;
constexpr std::uint8_t kTwo = 0x03;  // Ctrl-2 gives NUL
constexpr std::uint8_t kBackspace = 0x0E;
constexpr std::uint8_t kTab = 0x0F;
constexpr std::uint8_t kEnter = 0x1C;
constexpr std::uint8_t kF1 = 0x3B;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPageUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPageDown = 0x51;
constexpr std::uint8_t kInsert = 0x52;
constexpr std::uint8_t kDelete = 0x53;
constexpr std::uint8_t kShiftF1 = 0x54;
constexpr std::uint8_t kCtrlF1 = 0x5E;
constexpr std::uint8_t kAltF1 = 0x68;
constexpr std::uint8_t kAltOne = 0x78;  // Alt-1 .. Alt-9, Alt-0, Alt-minus, Alt-equals follow
constexpr std::uint8_t kF11 = 0x85;
constexpr std::uint8_t kShiftF11 = 0x87;
constexpr std::uint8_t kCtrlF11 = 0x89;
constexpr std::uint8_t kAltF11 = 0x8B;
}  // namespace scan

constexpr std::uint8_t kExtended = 0;  // the character of a key that has none
constexpr char32_t kEscapeCharacter = 0x1B;
constexpr char32_t kDeleteCharacter = 0x7F;

// Each key of the main block with what it types unshifted and shifted.
struct MainKey {
  std::uint8_t scanCode;
  char plain;
  char shifted;
};
constexpr MainKey kMainKeys[] = {
    {0x29, '`', '~'},  {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
    {0x06, '5', '%'},  {0x07, '6', '^'},  {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('},
    {0x0B, '0', ')'},  {0x0C, '-', '_'},  {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'},
    {0x12, 'e', 'E'},  {0x13, 'r', 'R'},  {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'},
    {0x17, 'i', 'I'},  {0x18, 'o', 'O'},  {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'},  {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},
    {0x23, 'h', 'H'},  {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'},
    {0x28, '\'', '"'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// Scan code of the key that types each printable ASCII character.
constexpr std::array<std::uint8_t, 128> kScanOfCharacter = [] {
  std::array<std::uint8_t, 128> table{};
  for (const MainKey& key : kMainKeys) {
    table[static_cast<unsigned char>(key.plain)] = key.scanCode;
    table[static_cast<unsigned char>(key.shifted)] = key.scanCode;
  }
  return table;
}();

// Ctrl with a key of the main block: the ASCII control characters.
KeyStroke ControlCharacter(char32_t c) {
  const auto character = static_cast<std::uint8_t>(c);
  switch (c) {
    case 0x00:  // Ctrl-2 (Ctrl-@) reads as an extended key
      return {kExtended, scan::kTwo};
    case 0x08:
      return {0x08, scan::kBackspace};
    case 0x09:
      return {0x09, scan::kTab};
    case 0x0D:
      return {0x0D, scan::kEnter};
    case kEscapeCharacter:
      return {0x1B, scan::kEscape};
    case 0x1C:
      return {character, kScanOfCharacter['\\']};
    case 0x1D:
      return {character, kScanOfCharacter[']']};
    case 0x1E:
      return {character, kScanOfCharacter['6']};
    case 0x1F:
      return {character, kScanOfCharacter['-']};
    default:  // 01h..1Ah: Ctrl-A .. Ctrl-Z
      return {character, kScanOfCharacter['a' + c - 1]};
  }
}

// Alt with a key of the main block gives no character, only the key's code; the digit row has
// codes of its own.
KeyStroke AltCharacter(char32_t c) {
  if (c >= '1' && c <= '9') return {kExtended, static_cast<std::uint8_t>(scan::kAltOne + c - '1')};
  if (c == '0') return {kExtended, static_cast<std::uint8_t>(scan::kAltOne + 9)};
  if (c == '-') return {kExtended, static_cast<std::uint8_t>(scan::kAltOne + 10)};
  if (c == '=') return {kExtended, static_cast<std::uint8_t>(scan::kAltOne + 11)};
  if (c == ' ') return {' ', kScanOfCharacter[' ']};  // Alt-Space types a blank, as on the PC
  return {kExtended, kScanOfCharacter[c]};
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t c) {
  for (int code = 1; code < 256; ++code) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(code)) == c)
      return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

std::optional<KeyStroke> TranslateCharacter(char32_t c, bool alt) {
  if (c < 0x20) return ControlCharacter(c);
  if (c == kDeleteCharacter) return KeyStroke{0x08, scan::kBackspace};  // what Backspace sends
  if (c < 0x7F) {
    if (alt) return AltCharacter(c);
    return KeyStroke{static_cast<std::uint8_t>(c), kScanOfCharacter[c]};
  }
  if (auto code = UnicodeToCp437(c)) return KeyStroke{*code, 0};
  return std::nullopt;
}

// Function key n (1..12) in one of the four shift states.
enum class Shift : std::uint8_t { kNone, kShift, kCtrl, kAlt };

KeyStroke FunctionKey(int n, Shift shift) {
  static constexpr std::uint8_t kFirstTen[] = {scan::kF1, scan::kShiftF1, scan::kCtrlF1,
                                               scan::kAltF1};
  static constexpr std::uint8_t kEleventh[] = {scan::kF11, scan::kShiftF11, scan::kCtrlF11,
                                               scan::kAltF11};
  const auto state = static_cast<std::size_t>(shift);
  const int base = n <= 10 ? kFirstTen[state] : kEleventh[state];
  const int offset = n <= 10 ? n - 1 : n - 11;
  return {kExtended, static_cast<std::uint8_t>(base + offset)};
}

// The terminal descriptions number modified function keys in blocks of twelve: F13-F24 Shift,
// F25-F36 Ctrl, F37-F48 Ctrl-Shift, F49-F60 Alt, F61-F63 Alt-Shift.
std::optional<KeyStroke> TranslateFunctionKey(int number, bool alt) {
  static constexpr Shift kBlocks[] = {Shift::kNone, Shift::kShift, Shift::kCtrl,
                                      Shift::kCtrl, Shift::kAlt,   Shift::kAlt};
  if (number < 1 || number > 63) return std::nullopt;
  Shift shift = kBlocks[(number - 1) / 12];
  if (alt) shift = Shift::kAlt;
  return FunctionKey((number - 1) % 12 + 1, shift);
}

// Cursor keys: the plain code, then with Ctrl and with Alt (the enhanced keyboard's codes).
struct CursorKey {
  std::uint8_t plain;
  std::uint8_t ctrl;
  std::uint8_t alt;
};
constexpr CursorKey kUpKey{scan::kUp, 0x8D, 0x98};
constexpr CursorKey kDownKey{scan::kDown, 0x91, 0xA0};
constexpr CursorKey kLeftKey{scan::kLeft, 0x73, 0x9B};
constexpr CursorKey kRightKey{scan::kRight, 0x74, 0x9D};
constexpr CursorKey kHomeKey{scan::kHome, 0x77, 0x97};
constexpr CursorKey kEndKey{scan::kEnd, 0x75, 0x9F};
constexpr CursorKey kPageUpKey{scan::kPageUp, 0x84, 0x99};
constexpr CursorKey kPageDownKey{scan::kPageDown, 0x76, 0xA1};
constexpr CursorKey kInsertKey{scan::kInsert, 0x92, 0xA2};
constexpr CursorKey kDeleteKey{scan::kDelete, 0x93, 0xA3};

std::optional<CursorKey> CursorKeyOfCode(std::int32_t code) {
  switch (code) {
    case KEY_UP:
    case KEY_SR:  // Shift-Up
      return kUpKey;
    case KEY_DOWN:
    case KEY_SF:  // Shift-Down
      return kDownKey;
    case KEY_LEFT:
    case KEY_SLEFT:
      return kLeftKey;
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return kRightKey;
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1:  // the keypad's 7
      return kHomeKey;
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:  // the keypad's 1
      return kEndKey;
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:  // the keypad's 9
      return kPageUpKey;
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:  // the keypad's 3
      return kPageDownKey;
    case KEY_IC:
    case KEY_SIC:
      return kInsertKey;
    case KEY_DC:
    case KEY_SDC:
      return kDeleteKey;
    default:
      return std::nullopt;
  }
}

std::optional<KeyStroke> TranslateKeyCode(std::int32_t code, bool alt) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) return TranslateFunctionKey(code - KEY_F0, alt);
  if (auto cursor = CursorKeyOfCode(code)) return KeyStroke{kExtended, cursor->plain};
  switch (code) {
    case KEY_BACKSPACE:
      return KeyStroke{0x08, scan::kBackspace};
    case KEY_ENTER:
      return KeyStroke{0x0D, scan::kEnter};
    case KEY_BTAB:  // Shift-Tab
      return KeyStroke{kExtended, scan::kTab};
    default:
      return std::nullopt;
  }
}

// The cursor-key names of the terminal descriptions; a digit follows for the modifiers.
struct NamedCursorKey {
  std::string_view name;
  CursorKey key;
};
constexpr NamedCursorKey kNamedCursorKeys[] = {
    {"kUP", kUpKey},     {"kDN", kDownKey},   {"kLFT", kLeftKey},   {"kRIT", kRightKey},
    {"kHOM", kHomeKey},  {"kEND", kEndKey},   {"kPRV", kPageUpKey}, {"kNXT", kPageDownKey},
    {"kIC", kInsertKey}, {"kDC", kDeleteKey},
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
[[maybe_unused]] constexpr int kModifierShift = 1;
constexpr int kModifierAlt = 2;
constexpr int kModifierCtrl = 4;

// Keys known by name alone, without a modifier.
struct NamedKey {
  std::string_view name;  // in capitals
  KeyStroke key;
};
constexpr NamedKey kNamedKeys[] = {
    {"PGUP", {kExtended, scan::kPageUp}}, {"PGDN", {kExtended, scan::kPageDown}},
    {"HOME", {kExtended, scan::kHome}},   {"END", {kExtended, scan::kEnd}},
    {"INS", {kExtended, scan::kInsert}},  {"DEL", {kExtended, scan::kDelete}},
    {"UP", {kExtended, scan::kUp}},       {"DOWN", {kExtended, scan::kDown}},
    {"LEFT", {kExtended, scan::kLeft}},   {"RIGHT", {kExtended, scan::kRight}},
    {"ESC", {0x1B, scan::kEscape}},       {"ENTER", {0x0D, scan::kEnter}},
    {"TAB", {0x09, scan::kTab}},          {"BACKSPACE", {0x08, scan::kBackspace}},
};

// "F1" .. "F12" (capitals, no leading zero): the number.
std::optional<int> FunctionKeyNumber(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F' || name[1] == '0') return std::nullopt;
  int number = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number > 12) return std::nullopt;
  return number;
}

}  // namespace

std::optional<KeyStroke> KeyNamed(std::string_view name) {
  std::string rest = AsciiUpper(name);
  for (const NamedKey& named : kNamedKeys) {
    if (rest == named.name) return named.key;
  }
  Shift shift = Shift::kNone;
  static constexpr std::pair<std::string_view, Shift> kModifiers[] = {
      {"SHIFT-", Shift::kShift}, {"CTRL-", Shift::kCtrl}, {"ALT-", Shift::kAlt}};
  for (const auto& [prefix, modifier] : kModifiers) {
    if (rest.size() > prefix.size() && rest.compare(0, prefix.size(), prefix) == 0) {
      shift = modifier;
      rest.erase(0, prefix.size());
      break;
    }
  }
  if (auto number = FunctionKeyNumber(rest)) return FunctionKey(*number, shift);
  if (rest.size() != 1) return std::nullopt;
  const char c = rest[0];
  const bool letter = c >= 'A' && c <= 'Z';
  const bool digit = c >= '0' && c <= '9';
  const auto lower = static_cast<char>(letter ? c - 'A' + 'a' : c);
  if (shift == Shift::kAlt && (letter || digit)) return AltCharacter(static_cast<char32_t>(lower));
  // Ctrl with a letter types its control character with the letter's own scan code (the
  // terminal cannot tell Ctrl-H from Backspace, but a PC keyboard can).
  if (shift == Shift::kCtrl && letter) {
    return KeyStroke{static_cast<std::uint8_t>(c - 'A' + 1),
                     kScanOfCharacter[static_cast<unsigned char>(lower)]};
  }
  return std::nullopt;
}

std::optional<KeyStroke> TranslateKey(const TerminalKey& key) {
  if (key.kind == TerminalKey::Kind::kKeyCode) return TranslateKeyCode(key.code, key.alt);
  if (key.code < 0) return std::nullopt;
  return TranslateCharacter(static_cast<char32_t>(key.code), key.alt);
}

std::optional<KeyStroke> TranslateNamedKey(std::string_view name) {
  for (const NamedCursorKey& named : kNamedCursorKeys) {
    if (name.size() != named.name.size() + 1 || name.substr(0, named.name.size()) != named.name) {
      continue;
    }
    const int parameter = name.back() - '0';
    if (parameter < 2 || parameter > 8) return std::nullopt;
    const int modifiers = parameter - 1;
    if (modifiers & kModifierCtrl) return KeyStroke{kExtended, named.key.ctrl};
    if (modifiers & kModifierAlt) return KeyStroke{kExtended, named.key.alt};
    return KeyStroke{kExtended, named.key.plain};
  }
  return std::nullopt;
}

std::vector<KeySequence> KnownKeySequences() {
  // How xterm ends the sequence of each function key; F1-F4 are "ESC [ 1 ; m P" and so on.
  static constexpr std::string_view kFunctionKeyEnds[] = {"1;*P",  "1;*Q",  "1;*R",  "1;*S",
                                                          "15;*~", "17;*~", "18;*~", "19;*~",
                                                          "20;*~", "21;*~", "23;*~", "24;*~"};
  // Modifier parameter and the block of key numbers the descriptions use for it.
  struct Block {
    char parameter;
    int firstNumber;
  };
  static constexpr Block kBlocks[] = {{'2', 13}, {'5', 25}, {'6', 37}, {'3', 49}, {'4', 61}};
  // The same for the cursor keys, and their names in the terminal descriptions.
  struct CursorEnd {
    std::string_view end;
    std::string_view name;
  };
  static constexpr CursorEnd kCursorEnds[] = {
      {"1;*A", "kUP"},  {"1;*B", "kDN"}, {"1;*C", "kRIT"}, {"1;*D", "kLFT"}, {"1;*H", "kHOM"},
      {"1;*F", "kEND"}, {"2;*~", "kIC"}, {"3;*~", "kDC"},  {"5;*~", "kPRV"}, {"6;*~", "kNXT"}};
  auto fill = [](std::string_view pattern, char parameter) {
    std::string bytes = "\x1b[";
    for (char c : pattern) bytes += c == '*' ? parameter : c;
    return bytes;
  };

  // Other common forms of the unmodified keys.
  static constexpr std::pair<std::string_view, std::int32_t> kPlainKeys[] = {
      {"\x1b[A", KEY_UP},      {"\x1bOA", KEY_UP},      {"\x1b[B", KEY_DOWN},
      {"\x1bOB", KEY_DOWN},    {"\x1b[C", KEY_RIGHT},   {"\x1bOC", KEY_RIGHT},
      {"\x1b[D", KEY_LEFT},    {"\x1bOD", KEY_LEFT},    {"\x1b[H", KEY_HOME},
      {"\x1bOH", KEY_HOME},    {"\x1b[1~", KEY_HOME},   {"\x1b[7~", KEY_HOME},
      {"\x1b[F", KEY_END},     {"\x1bOF", KEY_END},     {"\x1b[4~", KEY_END},
      {"\x1b[8~", KEY_END},    {"\x1b[2~", KEY_IC},     {"\x1b[3~", KEY_DC},
      {"\x1b[5~", KEY_PPAGE},  {"\x1b[6~", KEY_NPAGE},  {"\x1bOP", KEY_F(1)},
      {"\x1bOQ", KEY_F(2)},    {"\x1bOR", KEY_F(3)},    {"\x1bOS", KEY_F(4)},
      {"\x1b[11~", KEY_F(1)},  {"\x1b[12~", KEY_F(2)},  {"\x1b[13~", KEY_F(3)},
      {"\x1b[14~", KEY_F(4)},  {"\x1b[15~", KEY_F(5)},  {"\x1b[17~", KEY_F(6)},
      {"\x1b[18~", KEY_F(7)},  {"\x1b[19~", KEY_F(8)},  {"\x1b[20~", KEY_F(9)},
      {"\x1b[21~", KEY_F(10)}, {"\x1b[23~", KEY_F(11)}, {"\x1b[24~", KEY_F(12)},
  };

  std::vector<KeySequence> sequences;
  for (const auto& [bytes, keyCode] : kPlainKeys)
    sequences.push_back({std::string(bytes), keyCode, {}});
  for (const Block& block : kBlocks) {
    for (int n = 0; n < 12 && block.firstNumber + n <= 63; ++n) {
      sequences.push_back(
          {fill(kFunctionKeyEnds[n], block.parameter), KEY_F(block.firstNumber + n), {}});
    }
  }
  for (char parameter = '2'; parameter <= '8'; ++parameter) {
    for (const CursorEnd& cursor : kCursorEnds) {
      sequences.push_back({fill(cursor.end, parameter), 0, std::string(cursor.name) + parameter});
    }
  }
  return sequences;
}

}  // namespace pc
