// The line's codec as a whole, each framing with and without UTF-8: the caller's bytes one at a
// time in, the characters (with their errors) and the answers out; the door's bytes in, the
// wire's out.
#include "pc/lines/line_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace pc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;
using testing_support::PrintTo;

struct DecodeCase {
  std::string name;
  LineCoding coding;
  Bytes wire;
  std::vector<LineCharacter> characters;
  // What the codec wants sent back to the caller, gathered over all the bytes of the row.
  Bytes answers;
};

// The values are the telnet mode, then UTF-8, then error marks in the input.
constexpr LineCoding kRaw{TelnetMode::kOff, false, false};
constexpr LineCoding kTelnet{TelnetMode::kNegotiate, false, false};
constexpr LineCoding kTelnetUtf8{TelnetMode::kNegotiate, true, false};
constexpr LineCoding kMarks{TelnetMode::kOff, false, true};
constexpr LineCoding kMarksUtf8{TelnetMode::kOff, true, true};

class LineCodecDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(LineCodecDecodeTest, GivesTheCharactersAndAnswers) {
  const DecodeCase& c = GetParam();
  LineCodec codec(c.coding);
  std::vector<LineCharacter> characters;
  Bytes answers;
  for (const std::uint8_t byte : c.wire) {
    // A new result for each byte, while the codec lives through the whole row: whatever spans
    // several bytes must be remembered by the codec.
    Decoded out;
    codec.Take(byte, out);
    // Only the first characterCount entries belong to this byte, and often there are none, as in
    // the middle of a command.
    characters.insert(characters.end(), out.characters.begin(),
                      out.characters.begin() + out.characterCount);
    answers.insert(answers.end(), out.answer.begin(), out.answer.begin() + out.answerSize);
  }
  EXPECT_EQ(characters, c.characters);
  EXPECT_EQ(answers, c.answers);
  // Every row ends with its last command complete, so a codec that still waits for more has lost
  // its place.
  EXPECT_FALSE(codec.InCommand());
}

// Under telnet, IAC IAC is one FFh of data, and the 'x' between SB and SE never becomes a
// character. In the split row C3h is held while a command passes, then A9h completes the character
// 82h. With marks, FFh 00h 'p' is a 'p' with a parity error, FFh 00h 00h is a break and FFh FFh is
// a plain FFh. In the last row the marked 'p' comes out before the character it interrupts.
INSTANTIATE_TEST_SUITE_P(
    Framings, LineCodecDecodeTest,
    testing::Values(
        DecodeCase{"RawPassesEveryByte",
                   kRaw,
                   {'a', 0xFF, 0x00, '\r'},
                   {{'a', 0}, {0xFF, 0}, {0x00, 0}, {'\r', 0}},
                   {}},
        DecodeCase{"TelnetTakesOutCommandsAndAnswers",
                   kTelnet,
                   {'a', kIac, kDo, 24, kIac, kSb, 24, 0, 'x', kIac, kSe, 'b', kIac, kIac},
                   {{'a', 0}, {'b', 0}, {0xFF, 0}},
                   {kIac, kWont, 24}},
        DecodeCase{"TelnetBreakIsABreak", kTelnet, {kIac, kBrk}, {{0x00, line_error::kBreak}}, {}},
        DecodeCase{"Utf8SplitByATelnetCommand",
                   kTelnetUtf8,
                   {0xC3, kIac, 241, 0xA9, '\r', 0},
                   {{0x82, 0}, {'\r', 0}},
                   {}},
        DecodeCase{"MarksGiveTheirErrors",
                   kMarks,
                   {0xFF, 0x00, 'p', 0xFF, 0x00, 0x00, 0xFF, 0xFF},
                   {{'p', line_error::kParity}, {0x00, line_error::kBreak}, {0xFF, 0}},
                   {}},
        DecodeCase{"Utf8BetweenMarksKeepsTheErrorsApart",
                   kMarksUtf8,
                   {0xC3, 0xFF, 0x00, 'p', 0xA9},
                   {{'p', line_error::kParity}, {0x82, 0}},
                   {}}),
    testing_support::ByCaseName());

struct EncodeCase {
  std::string name;
  LineCoding coding;
  Bytes door;
  Bytes wire;
};

class LineCodecEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(LineCodecEncodeTest, GivesTheWireBytes) {
  const EncodeCase& c = GetParam();
  const LineCodec codec(c.coding);  // telnet not yet in binary mode: CR goes as CR NUL
  Bytes wire;
  for (const std::uint8_t byte : c.door) {
    std::uint8_t encoded[LineCodec::kLongestEncoding];
    const std::size_t count = codec.Encode(byte, encoded);
    // Stops before a count larger than the array is used to copy from it.
    ASSERT_LE(count, LineCodec::kLongestEncoding);
    wire.insert(wire.end(), encoded, encoded + count);
  }
  EXPECT_EQ(wire, c.wire);
}

// Telnet doubles a FFh, so three bytes from the door become five on the wire. With UTF-8 the
// door's FFh becomes C2h A0h, which holds no FFh, so nothing is doubled; the CR still gets its
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Framings, LineCodecEncodeTest,
    testing::Values(EncodeCase{"RawAsItIs", kRaw, {0xFF, '\r', 0xFE}, {0xFF, '\r', 0xFE}},
                    EncodeCase{
                        "TelnetEscapes", kTelnet, {0xFF, '\r', 'a'}, {0xFF, 0xFF, '\r', 0, 'a'}},
                    EncodeCase{"Utf8UnderTelnet",
                               kTelnetUtf8,
                               {0xFE, '\r', 0xFF},
                               {0xE2, 0x96, 0xA0, '\r', 0x00, 0xC2, 0xA0}}),
    testing_support::ByCaseName());

}  // namespace
}  // namespace pc
