#include "pc/lines/parity_marks.h"

namespace pc {

void ParityMarkDecoder::Decode(std::span<const std::uint8_t> bytes,
                               std::vector<LineCharacter>& characters) {
  for (const std::uint8_t byte : bytes) {
    switch (state_) {
      case State::kData:
        if (byte == 0xFF) {
          state_ = State::kAfterFf;
        } else {
          characters.push_back({byte, 0});
        }
        break;
      case State::kAfterFf:
        if (byte == 0x00) {
          state_ = State::kAfterFf00;
        } else {
          // FFh FFh is the data byte FFh; anything else after a lone FFh cannot come from the
          // kernel, and both bytes are kept as data.
          characters.push_back({0xFF, 0});
          if (byte != 0xFF) characters.push_back({byte, 0});
          state_ = State::kData;
        }
        break;
      case State::kAfterFf00:
        characters.push_back(byte == 0x00 ? LineCharacter{0x00, line_error::kBreak}
                                          : LineCharacter{byte, line_error::kParity});
        state_ = State::kData;
        break;
    }
  }
}

}  // namespace pc
