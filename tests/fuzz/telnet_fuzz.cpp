// The telnet decoder of a caller's line, and the UTF-8 translation behind it, on any bytes a
// caller may send.
//
// The input: one byte that picks where the stream is cut into reads, then the caller's bytes.
//
// Beyond not crashing: the cut changes nothing (the same data for the door and the same
// answers), every answer is one whole three-byte option command, the last answer about an
// option matches the state it ended in, and what the door then sends back through the encoder
// reaches a far decoder as the door sent it. UTF-8: the caller's bytes never give more PC codes
// than there were bytes, however they are cut, and any PC codes sent as UTF-8 come back exact.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/lines/telnet_codec.h"
#include "pc/lines/utf8_codec.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fuzz::Require;
using namespace pc::telnet;

void DecodeInPieces(pc::TelnetCodec& codec, std::span<const std::uint8_t> wire, std::size_t piece,
                    Bytes& data, Bytes& answers) {
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    codec.Decode(wire.subspan(at, std::min(piece, wire.size() - at)), data, answers);
  }
}

bool WholeCommands(const Bytes& answers) {
  if (answers.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < answers.size(); i += 3) {
    if (answers[i] != kIac || answers[i + 1] < kWill) return false;
  }
  return true;
}

// The door's bytes as a far telnet end in binary mode gives them on: Enter folded to one CR.
Bytes FoldEnter(const Bytes& bytes) {
  Bytes folded;
  bool afterCr = false;
  for (const std::uint8_t byte : bytes) {
    if (afterCr && (byte == 0 || byte == '\n')) {
      afterCr = false;
      continue;
    }
    afterCr = byte == '\r';
    folded.push_back(byte);
  }
  return folded;
}

void CheckUtf8(std::span<const std::uint8_t> bytes, std::size_t piece) {
  pc::Utf8Codec whole;
  Bytes codes;
  whole.Decode(bytes, codes);
  Require(codes.size() <= bytes.size(), "no more PC codes than UTF-8 bytes");
  pc::Utf8Codec cut;
  Bytes cutCodes;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    cut.Decode(bytes.subspan(at, std::min(piece, bytes.size() - at)), cutCodes);
  }
  Require(cutCodes == codes, "the cut into reads changes no character");

  Bytes utf8;
  pc::Utf8Codec::Encode(bytes, utf8);  // the same bytes taken as the door's PC codes
  pc::Utf8Codec back;
  Bytes again;
  back.Decode(utf8, again);
  Require(again == Bytes(bytes.begin(), bytes.end()), "PC codes come back through UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = input[0] % 16 + 1;
  const std::span<const std::uint8_t> wire(input + 1, size - 1);
  CheckUtf8(wire, piece);

  pc::TelnetCodec whole;
  pc::TelnetCodec cut;
  Bytes offers;
  whole.Start(offers);
  Bytes cutOffers;
  cut.Start(cutOffers);
  Bytes wholeData;
  Bytes wholeAnswers;
  whole.Decode(wire, wholeData, wholeAnswers);
  Bytes cutData;
  Bytes cutAnswers;
  DecodeInPieces(cut, wire, piece, cutData, cutAnswers);
  Require(cutData == wholeData, "the cut into reads changes no data");
  Require(cutAnswers == wholeAnswers, "the cut into reads changes no answer");
  Require(WholeCommands(wholeAnswers), "answers are whole option commands");
  Require(wholeData.size() <= wire.size(), "no data is made up");

  Require(whole.InCommand() == cut.InCommand(), "the cut into reads leaves the same state");
  if (whole.InCommand()) return 0;  // what comes next continues the caller's command

  // The last answer about each option says the state the option ended in.
  for (std::size_t i = wholeAnswers.size(); i >= 3; i -= 3) {
    const std::uint8_t verb = wholeAnswers[i - 2];
    const std::uint8_t option = wholeAnswers[i - 1];
    bool later = false;
    for (std::size_t j = i; j < wholeAnswers.size(); j += 3) {
      const bool sameSide = (wholeAnswers[j + 1] <= kWont) == (verb <= kWont);
      later = later || (sameSide && wholeAnswers[j + 2] == option);
    }
    if (later) continue;
    if (verb == kWill || verb == kWont) {
      Require((verb == kWill) == whole.WeUse(option), "our last word is our state");
    } else {
      Require((verb == kDo) == whole.CallerUses(option), "our last word is the caller's state");
    }
  }

  // What the door sends reaches the far end byte for byte (Enter folded as a telnet end does).
  pc::TelnetCodec far;
  Bytes sent;
  whole.Encode(wholeData, sent);
  Bytes arrived;
  Bytes answers;
  DecodeInPieces(far, sent, piece, arrived, answers);
  Require(answers.empty(), "plain data asks nothing");
  // In binary mode the far end folds the door's own CR NUL; outside it the encoder protects it.
  const Bytes expected = whole.WeUse(kBinary) ? FoldEnter(wholeData) : wholeData;
  Require(arrived == expected, "the door's bytes arrive as sent");
  return 0;
}
