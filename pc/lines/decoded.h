// What one byte from the caller gave once decoded: the characters for the UART (none while a
// command or a sequence is still coming, two when a byte both ends a broken sequence and is a
// character of its own) and the answer the line owes the caller (a telnet negotiation's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/hardware/serial_line.h"

namespace pc {

struct Decoded {
  // A tty's broken mark gives two, and each may end a broken UTF-8 sequence.
  static constexpr std::size_t kMostCharacters = 4;
  static constexpr std::size_t kLongestAnswer = 3;  // IAC, a verb, an option

  std::array<LineCharacter, kMostCharacters> characters{};
  std::uint8_t characterCount = 0;
  std::array<std::uint8_t, kLongestAnswer> answer{};
  std::uint8_t answerSize = 0;

  void Add(LineCharacter character) { characters[characterCount++] = character; }
  void Answer(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    answer = {a, b, c};
    answerSize = kLongestAnswer;
  }
  void Clear() { characterCount = answerSize = 0; }
};

}  // namespace pc
