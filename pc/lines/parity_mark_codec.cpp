#include "pc/lines/parity_mark_codec.h"

namespace pc {

void ParityMarkCodec::Take(std::uint8_t byte, Decoded& out) {
  switch (state_) {
    case State::kData:
      if (byte == 0xFF) {
        state_ = State::kAfterFf;
      } else {
        out.Add({byte, 0});
      }
      return;
    case State::kAfterFf:
      if (byte == 0x00) {
        state_ = State::kAfterFf00;
        return;
      }
      // FFh FFh is the data byte FFh; anything else after a lone FFh cannot come from the
      // kernel, and both bytes are kept as data.
      out.Add({0xFF, 0});
      if (byte != 0xFF) out.Add({byte, 0});
      state_ = State::kData;
      return;
    case State::kAfterFf00:
      out.Add(byte == 0x00 ? LineCharacter{0x00, line_error::kBreak}
                           : LineCharacter{byte, line_error::kParity});
      state_ = State::kData;
      return;
  }
}

void ParityMarkCodec::Decode(std::span<const std::uint8_t> bytes,
                             std::vector<LineCharacter>& characters) {
  Decoded out;
  for (const std::uint8_t byte : bytes) {
    out.Clear();
    Take(byte, out);
    characters.insert(characters.end(), out.characters.begin(),
                      out.characters.begin() + out.characterCount);
  }
}

}  // namespace pc
