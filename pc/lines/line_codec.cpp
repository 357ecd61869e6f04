/*
 * Takes each byte from the caller through one framing decoder and then, for a UTF-8 terminal,
 * through the character decoder.
 */
#include "pc/lines/line_codec.h"

namespace pc {

void LineCodec::Frame(std::uint8_t byte, Decoded& out) {
  if (coding_.telnet != TelnetMode::kOff) {
    telnet_.Take(byte, out);
  } else if (coding_.parityMarks) {
    marks_.Take(byte, out);
  } else {
    out.Add({byte, 0});
  }
}

void LineCodec::Take(std::uint8_t byte, Decoded& out) {
  if (!coding_.utf8) {
    Frame(byte, out);
    return;
  }
  // Framing comes off first, so the UTF-8 decoder sees only its characters; answers bypass it.
  Decoded framed;
  Frame(byte, framed);
  out.answer = framed.answer;
  out.answerSize = framed.answerSize;
  for (std::size_t i = 0; i < framed.characterCount; ++i) utf8_.Take(framed.characters[i], out);
}

}  // namespace pc
