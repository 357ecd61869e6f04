/*
 * Translates between PC codes and UTF-8 through two tables, each built on first use and only read
 * afterwards. Going out, Encode copies a ready-made sequence. Coming in, Take gathers the bits of
 * a sequence across calls, Finish checks the completed value and PcCode looks up its code. Both
 * tables split the codes by the same test, SentAsControl plus printable ASCII, and must keep doing
 * so, or a code would not survive the round trip.
 */
#include "pc/lines/utf8_codec.h"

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

const ReverseTable& GlyphCodes() {
  static const ReverseTable table = [] {
    ReverseTable t;
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      // ASCII and the sent controls stay out because PcCode returns values below 80h before it
      // searches; 7Fh is kept, as it goes out as a glyph.
      const bool ascii = c >= kFirstPrintable && c < kDelete;
      if (!ascii && !SentAsControl(c)) t.emplace_back(Cp437ToUnicode(c), c);
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

// The UTF-8 form of every PC code, worked out once: the door sends byte by byte.
struct Encoding {
  std::array<std::uint8_t, Utf8Codec::kLongestEncoding> bytes;
  std::uint8_t size;
};
const std::array<Encoding, 256>& Encodings() {
  static const std::array<Encoding, 256> table = [] {
    std::array<Encoding, 256> t{};
    std::string glyph;
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      glyph.clear();
      if (SentAsControl(c) || (c >= kFirstPrintable && c < kDelete)) {
        glyph.push_back(static_cast<char>(c));
      } else {
        AppendCp437AsUtf8(c, glyph);
      }
      t[c].size = static_cast<std::uint8_t>(glyph.size());
      std::copy(glyph.begin(), glyph.end(), t[c].bytes.begin());
    }
    return t;
  }();
  return table;
}

std::uint8_t PcCode(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);  // ASCII and the controls as typed
  const ReverseTable& table = GlyphCodes();
  // Pairs sort by glyph first and code 0 is the lowest partner, so the search lands on the glyph's
  // entry if there is one.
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

std::size_t Utf8Codec::Encode(std::uint8_t code, std::uint8_t* utf8) {
  const Encoding& encoding = Encodings()[code];
  std::copy_n(encoding.bytes.begin(), encoding.size, utf8);
  return encoding.size;
}

void Utf8Codec::Encode(std::span<const std::uint8_t> pcBytes, std::vector<std::uint8_t>& utf8) {
  for (const std::uint8_t code : pcBytes) {
    const Encoding& encoding = Encodings()[code];
    utf8.insert(utf8.end(), encoding.bytes.begin(), encoding.bytes.begin() + encoding.size);
  }
}

void Utf8Codec::Take(LineCharacter character, Decoded& out) {
  if (character.errors != 0) {
    out.Add(character);
    return;
  }
  const std::uint8_t byte = character.byte;
  if (continuations_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      // Each continuation adds six low bits: C3 A9 starts with 3 and becomes 3 * 64 + 29h = E9h,
      // which is é, PC code 82h.
      partial_ = (partial_ << 6) | (byte & 0x3F);
      if (--continuations_ == 0) Finish(out);
      return;
    }
    // There is no return here, as the byte that cut the sequence short still counts: C3 41 gives ?
    // and then A, two characters from one call.
    continuations_ = 0;  // cut short: the part so far is one broken character
    out.Add({kReplacement, 0});
  }
  if (byte < 0x80) {
    out.Add({byte, 0});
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
    out.Add({kReplacement, 0});  // a stray continuation or a byte UTF-8 never uses
  }
}

// A sequence unfinished at the end of the span stays pending and adds nothing until a later call.
void Utf8Codec::Decode(std::span<const std::uint8_t> utf8, std::vector<std::uint8_t>& pcBytes) {
  Decoded out;
  for (const std::uint8_t byte : utf8) {
    out.Clear();
    Take({byte, 0}, out);
    for (std::size_t i = 0; i < out.characterCount; ++i) pcBytes.push_back(out.characters[i].byte);
  }
}

void Utf8Codec::Finish(Decoded& out) {
  // C1 81 carries 41h, below the 80h a two-byte form needs, so it yields ? rather than A; ED A0 80
  // is the surrogate D800h, and F4 90 80 80 is 110000h, past the last code point.
  const bool valid = partial_ >= lowest_ && partial_ <= kLastCodePoint &&
                     (partial_ < kFirstSurrogate || partial_ > kLastSurrogate);
  out.Add({valid ? PcCode(partial_) : kReplacement, 0});
}

}  // namespace pc
