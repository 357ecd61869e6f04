// A caller whose terminal speaks UTF-8 instead of the PC character set: the door's bytes go out
// as UTF-8 and what the caller types comes back as PC codes, exact both ways for all 256.
//
// Sent as the controls they are: NUL, BEL, BS, TAB, LF, FF, CR and ESC, which a terminal must
// obey for the door's ANSI screens to work. Every other code below 20h, and 7Fh, goes out as
// the glyph a PC screen shows for it (01h as ☺, 7Fh as ⌂), since a door uses them as
// pictures. Typed back, those glyphs become their codes again, and a control the caller types
// stays that control. A character the PC set lacks, or a broken sequence, becomes "?".
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pc {

// Whether `code` goes to the caller as a control rather than as its glyph.
bool SentAsControl(std::uint8_t code);

class Utf8Translator {
 public:
  // Appends the UTF-8 form of the door's bytes.
  static void Encode(std::span<const std::uint8_t> pcBytes, std::vector<std::uint8_t>& utf8);
  // Takes the caller's UTF-8 as it arrives (a character may be split across calls) and
  // appends the PC codes.
  void Decode(std::span<const std::uint8_t> utf8, std::vector<std::uint8_t>& pcBytes);

 private:
  void Finish(std::vector<std::uint8_t>& pcBytes);

  char32_t partial_ = 0;   // the bits of the character so far
  char32_t lowest_ = 0;    // the smallest value its length may carry (no overlong forms)
  int continuations_ = 0;  // continuation bytes still to come
};

}  // namespace pc
