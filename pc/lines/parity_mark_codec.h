// A tty's marks for what went wrong on the wire (termios PARMRK, with INPCK and without
// IGNPAR, IGNBRK or BRKINT): a byte with a parity or framing error arrives as FFh 00h byte, a
// break as FFh 00h 00h, and a data byte FFh as FFh FFh. The kernel tells parity and framing
// errors apart no further, so both read as parity errors. Bytes in, characters out: no I/O, no
// lock, no clock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/lines/decoded.h"

namespace pc {

class ParityMarkCodec {
 public:
  // One byte as it came (a mark may be split across reads): the characters it completes.
  void Take(std::uint8_t byte, Decoded& out);
  // The same for a run of bytes, for tests: the characters appended.
  void Decode(std::span<const std::uint8_t> bytes, std::vector<LineCharacter>& characters);

 private:
  enum class State : std::uint8_t { kData, kAfterFf, kAfterFf00 };
  State state_ = State::kData;
};

}  // namespace pc
