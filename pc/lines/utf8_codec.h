// A caller whose terminal speaks UTF-8 instead of the PC character set: the door's bytes go out
// as UTF-8 and what the caller types comes back as PC codes, exact both ways for all 256. No
// I/O, no lock, no clock.
//
// Sent as the controls they are: NUL, BEL, BS, TAB, LF, FF, CR and ESC, which a terminal must
// obey for the door's ANSI screens to work. Every other code below 20h, and 7Fh, goes out as
// the glyph a PC screen shows for it (01h as ☺, 7Fh as ⌂), since a door uses them as
// pictures. Typed back, those glyphs become their codes again, and a control the caller types
// stays that control. A character the PC set lacks, or a broken sequence, becomes "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/lines/decoded.h"

namespace pc {

// Whether `code` goes to the caller as a control rather than as its glyph.
bool SentAsControl(std::uint8_t code);

class Utf8Codec {
 public:
  static constexpr std::size_t kLongestEncoding = 3;  // every PC glyph lies below U+10000

  // The UTF-8 form of one of the door's bytes; returns how many bytes it took.
  static std::size_t Encode(std::uint8_t code, std::uint8_t* utf8);
  // Appends the UTF-8 form of the door's bytes.
  static void Encode(std::span<const std::uint8_t> pcBytes, std::vector<std::uint8_t>& utf8);

  // One character as it came from the caller (a character may be split across calls): the PC
  // codes it completes to `out`. One with an error passes as it is, between the bytes of a
  // sequence too.
  void Take(LineCharacter character, Decoded& out);
  // The same for a run of bytes, for tests and fuzzing: the PC codes appended.
  void Decode(std::span<const std::uint8_t> utf8, std::vector<std::uint8_t>& pcBytes);

 private:
  void Finish(Decoded& out);

  char32_t partial_ = 0;   // the bits of the character so far
  char32_t lowest_ = 0;    // the smallest value its length may carry (no overlong forms)
  int continuations_ = 0;  // continuation bytes still to come
};

}  // namespace pc
