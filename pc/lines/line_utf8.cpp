/*
 * Translates between PC codes and UTF-8, one byte or character at a time. Going out, each code
 * stands alone, so Encode keeps no state. Coming in, Decode gathers a character's bits in members
 * that outlive the call, and Finish checks the result and looks it up in a table built with the
 * same SentAsControl test that Encode uses, which keeps the two directions inverse. Each incoming
 * stream therefore needs its own translator.
 */
#include "pc/lines/line_utf8.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "pc/charset/cp437.h"

namespace pc {
namespace {

constexpr std::uint8_t kReplacement = '?';
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

// Glyph -> PC code for every code sent as a glyph outside ASCII, sorted by glyph.
using ReverseTable = std::vector<std::pair<char32_t, std::uint8_t>>;

// Built on first use and only read afterwards. A code sent as a control is left out, so a glyph
// that only such a code has finds no entry and becomes "?".
const ReverseTable& GlyphCodes() {
  static const ReverseTable table = [] {
    ReverseTable t;
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      const bool ascii = c >= kFirstPrintable && c < kDelete;
      if (!ascii && !SentAsControl(c)) t.emplace_back(Cp437ToUnicode(c), c);
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

std::uint8_t PcCode(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);  // ASCII and the controls as typed
  const ReverseTable& table = GlyphCodes();
  // Code 0 makes the key sort no later than an entry with the same glyph, so the search lands on
  // that entry if it exists.
  const auto found = std::lower_bound(table.begin(), table.end(), std::pair(c, std::uint8_t{0}));
  return found != table.end() && found->first == c ? found->second : kReplacement;
}

}  // namespace

bool SentAsControl(std::uint8_t code) {
  switch (code) {
    case 0x00:  // NUL
    case 0x07:  // BEL
    case 0x08:  // BS
    case 0x09:  // TAB
    case 0x0A:  // LF
    case 0x0C:  // FF
    case 0x0D:  // CR
    case 0x1B:  // ESC
      return true;
    default:
      return false;
  }
}

void Utf8Translator::Encode(std::span<const std::uint8_t> pcBytes,
                            std::vector<std::uint8_t>& utf8) {
  std::string glyph;
  for (const std::uint8_t code : pcBytes) {
    if (SentAsControl(code) || (code >= kFirstPrintable && code < kDelete)) {
      utf8.push_back(code);
      continue;
    }
    glyph.clear();
    AppendCp437AsUtf8(code, glyph);
    utf8.insert(utf8.end(), glyph.begin(), glyph.end());
  }
}

void Utf8Translator::Decode(std::span<const std::uint8_t> utf8,
                            std::vector<std::uint8_t>& pcBytes) {
  for (const std::uint8_t byte : utf8) {
    if (continuations_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        // Each continuation adds six bits: E2h 98h BAh gives 02h, then 98h, then 263Ah.
        partial_ = (partial_ << 6) | (byte & 0x3F);
        if (--continuations_ == 0) Finish(pcBytes);
        continue;
      }
      // The byte that broke the sequence is not swallowed but read below as a new start: E2h 41h
      // gives "?" and then "A".
      continuations_ = 0;  // cut short: the part so far is one broken character
      pcBytes.push_back(kReplacement);
    }
    if (byte < 0x80) {
      pcBytes.push_back(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      partial_ = byte & 0x1F;
      lowest_ = 0x80;
      continuations_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      partial_ = byte & 0x0F;
      lowest_ = 0x800;
      continuations_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      partial_ = byte & 0x07;
      lowest_ = 0x10000;
      continuations_ = 3;
    } else {
      pcBytes.push_back(kReplacement);  // a stray continuation or a byte UTF-8 never uses
    }
  }
}

void Utf8Translator::Finish(std::vector<std::uint8_t>& pcBytes) {
  // C0h 80h carries the value 0, below the 80h a two-byte form must reach, so it gives "?" and not
  // NUL.
  const bool valid = partial_ >= lowest_ && partial_ <= kLastCodePoint &&
                     (partial_ < kFirstSurrogate || partial_ > kLastSurrogate);
  pcBytes.push_back(valid ? PcCode(partial_) : kReplacement);
}

}  // namespace pc
