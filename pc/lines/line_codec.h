// How the bytes are coded on a line to the caller, both ways: the framing (raw, telnet, or a
// tty's PARMRK marks) and, for a terminal that speaks UTF-8, the character set. Bytes in,
// characters and answers out; the door's bytes in, wire bytes out. No I/O, no lock, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/lines/com_port_config.h"
#include "pc/lines/decoded.h"
#include "pc/lines/parity_mark_codec.h"
#include "pc/lines/telnet_codec.h"
#include "pc/lines/utf8_codec.h"

namespace pc {

struct LineCoding {
  TelnetMode telnet = TelnetMode::kOff;
  bool utf8 = false;         // the caller's terminal speaks UTF-8, not the PC character set
  bool parityMarks = false;  // a tty reads errors as FFh 00h marks (PARMRK)
};

class LineCodec {
 public:
  // One of the door's bytes takes at most this many on the wire: a glyph's three in UTF-8, or
  // telnet's CR NUL and IAC IAC.
  static constexpr std::size_t kLongestEncoding = Utf8Codec::kLongestEncoding;

  explicit LineCodec(LineCoding coding)
      : coding_(coding), telnet_(coding.telnet == TelnetMode::kPassive) {}

  // What the line opens with: telnet's offers.
  void Start(std::vector<std::uint8_t>& toCaller) {
    if (coding_.telnet != TelnetMode::kOff) telnet_.Start(toCaller);
  }

  // One byte from the caller: the characters it completes and the answer it needs.
  void Take(std::uint8_t byte, Decoded& out);
  // Whether the next byte from the caller may need an answer.
  bool MayAnswer() const { return coding_.telnet != TelnetMode::kOff && telnet_.MayAnswer(); }
  // Whether the bytes so far ended inside a telnet command.
  bool InCommand() const { return coding_.telnet != TelnetMode::kOff && telnet_.InCommand(); }

  // The wire form of one of the door's bytes; returns how many bytes it took. Inline: the line
  // codes what the UART hands over byte by byte.
  std::size_t Encode(std::uint8_t byte, std::uint8_t* wire) const {
    if (!coding_.utf8) {
      if (coding_.telnet == TelnetMode::kOff) {
        wire[0] = byte;
        return 1;
      }
      return telnet_.Encode(byte, wire);
    }
    // UTF-8 never has FFh, and CR stays a byte of its own: only a CR grows under telnet.
    const std::size_t count = Utf8Codec::Encode(byte, wire);
    if (coding_.telnet == TelnetMode::kOff || count != 1) return count;
    return telnet_.Encode(byte, wire);
  }

  // Whether every byte of the door's goes on the wire as it is (a raw line), and whether this
  // one does: most do.
  bool SendsAllAsTheyAre() const { return !coding_.utf8 && coding_.telnet == TelnetMode::kOff; }
  bool SendsAsItIs(std::uint8_t byte) const {
    return !coding_.utf8 &&
           (coding_.telnet == TelnetMode::kOff || TelnetCodec::EncodesAsItIs(byte));
  }

  const TelnetCodec& Telnet() const { return telnet_; }

 private:
  void Frame(std::uint8_t byte, Decoded& out);

  const LineCoding coding_;
  TelnetCodec telnet_;
  ParityMarkCodec marks_;
  Utf8Codec utf8_;
};

}  // namespace pc
