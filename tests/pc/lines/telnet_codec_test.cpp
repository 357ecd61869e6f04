/*
 * Drives the telnet codec with hand-written byte streams and checks the data left for the door,
 * the replies owed to the caller and the encoded output. Decode fills separate vectors for data
 * and replies, so each can be compared alone. The codec keeps state between calls, such as open
 * offers, half a command or a CR just seen, so some tests cut one stream at different places and
 * expect the same result. Start comes first where negotiation counts: a DO or WILL matching an
 * open offer then settles it and gets no reply.
 */
#include "pc/lines/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

// Telnet option numbers for things the codec does not take up: DO 24 is answered with WONT, WILL
// 31 with DONT.
constexpr std::uint8_t kTerminalType = 24;
constexpr std::uint8_t kWindowSize = 31;

// Copies the characters without a terminating NUL, which would count as a data byte in these
// streams.
Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A codec after the caller has agreed to every offer, as a usual client does.
class TelnetCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The opening offers land in `answers` and are cleared, so a test sees only later replies. The
    // offers are still open here; a test that needs them settled calls AgreeToEverything.
    codec.Start(answers);
    answers.clear();
  }

  // Feeds `wire` split into pieces of `piece` bytes; returns the data the door sees.
  Bytes Decode(const Bytes& wire, std::size_t piece = 0) {
    Bytes data;
    // Zero means the whole stream in one call.
    if (piece == 0) piece = wire.size() == 0 ? 1 : wire.size();
    for (std::size_t at = 0; at < wire.size(); at += piece) {
      const std::size_t length = std::min(piece, wire.size() - at);
      codec.Decode(std::span(wire).subspan(at, length), data, answers);
    }
    return data;
  }

  // One answer for each of the five offers, in the order they went out: DO accepts a WILL, WILL
  // accepts a DO. Echo is settled in one direction only, since the caller is never asked to echo.
  void AgreeToEverything() {
    Decode({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead, kIac, kDo,
            kBinary, kIac, kWill, kBinary});
  }

  TelnetCodec codec;
  Bytes answers;
};

TEST_F(TelnetCodecTest, OpensWithItsOffers) {
  TelnetCodec fresh;
  Bytes offers;
  fresh.Start(offers);
  EXPECT_EQ(offers, (Bytes{kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead, kIac, kDo,
                           kSuppressGoAhead, kIac, kWill, kBinary, kIac, kDo, kBinary}));
}

TEST_F(TelnetCodecTest, AcceptedOffersAreOnWithoutAnotherWord) {
  AgreeToEverything();
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(codec.WeUse(kEcho));
  EXPECT_TRUE(codec.WeUse(kSuppressGoAhead));
  EXPECT_TRUE(codec.WeUse(kBinary));
  EXPECT_TRUE(codec.CallerUses(kSuppressGoAhead));
  EXPECT_TRUE(codec.CallerUses(kBinary));

  // The same requests again change nothing and get no answer: no loop of agreements.
  AgreeToEverything();
  EXPECT_TRUE(answers.empty());
}

// Both ends open with the same offers. In the first round each refuses the other's echo with DONT
// and takes the rest as agreement; in the second each reads that DONT and says nothing. The limit
// of four rounds turns an endless exchange into a failure.
TEST_F(TelnetCodecTest, TwoEndsOfOurKindAgreeAndFallSilent) {
  TelnetCodec a;
  TelnetCodec b;
  Bytes toB;
  Bytes toA;
  a.Start(toB);
  b.Start(toA);
  for (int round = 0; round < 4 && !(toA.empty() && toB.empty()); ++round) {
    Bytes data;
    Bytes fromA;
    Bytes fromB;
    a.Decode(toA, data, fromA);
    b.Decode(toB, data, fromB);
    EXPECT_TRUE(data.empty());
    toA = std::move(fromB);
    toB = std::move(fromA);
  }
  EXPECT_TRUE(toA.empty() && toB.empty());
  for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
    EXPECT_TRUE(a.WeUse(option) && a.CallerUses(option) && b.WeUse(option)) << int(option);
  }
  // Each offered to echo and each refused the other's echo.
  EXPECT_FALSE(a.WeUse(kEcho));
  EXPECT_FALSE(b.CallerUses(kEcho));
}

TEST_F(TelnetCodecTest, AnswersEachRequestOnce) {
  struct Case {
    const char* what;
    Bytes request;
    Bytes answer;
  };
  // A refusal, or a request for the state already in force, gets no reply, because replying could
  // start a loop. A request to turn on something unsupported must be refused aloud, or the caller
  // would be left waiting.
  const Case cases[] = {
      {"refused offer of ours", {kIac, kDont, kEcho}, {}},
      {"refused request of ours", {kIac, kWont, kBinary}, {}},
      {"option we do not have", {kIac, kDo, kTerminalType}, {kIac, kWont, kTerminalType}},
      {"option we do not want", {kIac, kWill, kWindowSize}, {kIac, kDont, kWindowSize}},
      {"caller offers to echo", {kIac, kWill, kEcho}, {kIac, kDont, kEcho}},
      {"turning off what is off", {kIac, kWont, kWindowSize}, {}},
      {"stopping what we never did", {kIac, kDont, kTerminalType}, {}},
  };
  for (const Case& c : cases) {
    TelnetCodec fresh;
    Bytes offers;
    fresh.Start(offers);
    Bytes data;
    Bytes answer;
    fresh.Decode(c.request, data, answer);
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_TRUE(data.empty()) << c.what;
  }
}

TEST_F(TelnetCodecTest, SwitchingOffAnAgreedOptionIsConfirmedAndLaterOnAgain) {
  AgreeToEverything();
  Decode({kIac, kDont, kEcho});
  EXPECT_EQ(answers, (Bytes{kIac, kWont, kEcho}));
  EXPECT_FALSE(codec.WeUse(kEcho));
  answers.clear();
  Decode({kIac, kWont, kBinary});
  EXPECT_EQ(answers, (Bytes{kIac, kDont, kBinary}));
  EXPECT_FALSE(codec.CallerUses(kBinary));
  answers.clear();
  // Asked again later: now it is a request, not an answer, and gets one.
  Decode({kIac, kDo, kEcho});
  EXPECT_EQ(answers, (Bytes{kIac, kWill, kEcho}));
  EXPECT_TRUE(codec.WeUse(kEcho));
}

TEST_F(TelnetCodecTest, NothingOfTelnetReachesTheDoorHoweverTheBytesAreSplit) {
  AgreeToEverything();
  answers.clear();
  // The 35 bytes are cut into pieces of 1 up to 35, so a cut falls between IAC and its command,
  // and inside subnegotiations. The 'x' after the escaped 255 would show up in the data if IAC IAC
  // ended the subnegotiation.
  const Bytes wire = Concat({
      Text("ab"),
      {kIac, kDo, kTerminalType},
      Text("c"),
      {kIac, kSb, kWindowSize, 0, 80, 0, 24, kIac, kSe},
      Text("d"),
      {kIac, kSb, kTerminalType, 0, kIac, kIac, 'x', kIac, kSe},  // escaped 255 inside
      {kIac, 241 /* NOP */, kIac, 249 /* GA */, kIac, 246 /* AYT */},
      Text("e"),
      {kIac, kIac},  // the data byte 255
      Text("f"),
  });
  const Bytes expected = Concat({Text("abcde"), {0xFF}, Text("f")});
  for (std::size_t piece = 1; piece <= wire.size(); ++piece) {
    // A new codec for each piece size, so nothing is carried over from the previous split.
    TelnetCodec split;
    Bytes ignored;
    split.Start(ignored);
    Bytes data;
    Bytes replies;
    for (std::size_t at = 0; at < wire.size(); at += piece) {
      const std::size_t length = std::min(piece, wire.size() - at);
      split.Decode(std::span(wire).subspan(at, length), data, replies);
    }
    EXPECT_EQ(data, expected) << "pieces of " << piece;
    EXPECT_EQ(replies, (Bytes{kIac, kWont, kTerminalType})) << "pieces of " << piece;
  }
}

// Without this rule, a lost IAC SE would swallow the rest of the call. The text inside is dropped,
// while the DO that ends it is still carried out and answered.
TEST_F(TelnetCodecTest, AnUnclosedSubnegotiationEndsAtTheNextCommand) {
  EXPECT_EQ(
      Decode(Concat({{kIac, kSb, kTerminalType, 'v', 't', kIac, kDo, kTerminalType}, Text("ok")})),
      Text("ok"));
  EXPECT_EQ(answers, (Bytes{kIac, kWont, kTerminalType}));
}

// The CR is delivered at once, as the lone CR shows, and a NUL or LF right after it is dropped.
// That memory must last across calls: in pieces of one byte, CR and NUL arrive separately.
TEST_F(TelnetCodecTest, EnterBecomesOneCarriageReturn) {
  const std::pair<Bytes, Bytes> cases[] = {
      {{'\r', 0}, {'\r'}},
      {{'\r', '\n'}, {'\r'}},
      {{'\r'}, {'\r'}},
      {{'\r', 0, '\r', '\n', 'a'}, {'\r', '\r', 'a'}},
      {{'\r', '\r', 0}, {'\r', '\r'}},
      {{'\n'}, {'\n'}},                    // a lone LF is the caller's own
      {{'a', 0, 'b'}, {'a', 0, 'b'}},      // so is a NUL not after CR
      {{'\r', 'x', 0}, {'\r', 'x', 0}},    // only right after the CR
      {{'\r', kIac, kIac}, {'\r', 0xFF}},  // 255 after CR is data
      {{'\r', kIac, 241, 0}, {'\r'}},      // a command between CR and NUL is no data
  };
  for (const auto& [wire, expected] : cases) {
    for (std::size_t piece : {std::size_t{1}, wire.size()}) {
      TelnetCodec fresh;
      Bytes data;
      Bytes replies;
      for (std::size_t at = 0; at < wire.size(); at += piece) {
        fresh.Decode(std::span(wire).subspan(at, std::min(piece, wire.size() - at)), data, replies);
      }
      EXPECT_EQ(data, expected) << "pieces of " << piece << ", first " << int(wire[0]);
    }
  }
}

TEST_F(TelnetCodecTest, OutputDoubles255AndKeepsCrAloneOnlyInBinary) {
  AgreeToEverything();
  Bytes wire;
  codec.Encode(Bytes{'a', 0xFF, '\r', '\n', 0xFF, 0xFF}, wire);
  EXPECT_EQ(wire, (Bytes{'a', 0xFF, 0xFF, '\r', '\n', 0xFF, 0xFF, 0xFF, 0xFF}));

  // A client that refuses binary gets the plain form: CR is followed by NUL.
  TelnetCodec plain;
  Bytes offers;
  plain.Start(offers);
  Bytes data;
  Bytes replies;
  // DONT settles the binary offer as refused, so CR LF goes out as CR NUL LF, while 255 is doubled
  // just as in binary mode.
  plain.Decode(Bytes{kIac, kDont, kBinary}, data, replies);
  wire.clear();
  plain.Encode(Bytes{'\r', '\n', 0xFF}, wire);
  EXPECT_EQ(wire, (Bytes{'\r', 0, '\n', 0xFF, 0xFF}));
}

// On a connection the BBS negotiated, the codec frames the bytes and says nothing itself.
TEST(PassiveTelnetCodecTest, FramesWithoutNegotiating) {
  TelnetCodec codec(/*passive=*/true);
  Bytes toCaller;
  codec.Start(toCaller);
  EXPECT_TRUE(toCaller.empty()) << "no offers";

  Bytes data;
  // The DO and WILL here would draw WONT and DONT from a codec that negotiates. The closing NUL is
  // still dropped after the CR, as framing does not depend on negotiation.
  codec.Decode(Concat({Text("A"),
                       {kIac, kIac},
                       Text("B"),
                       {kIac, kDo, kTerminalType},
                       {kIac, kWill, kWindowSize},
                       {kIac, kSb, kWindowSize, 0, 100, 0, 30, kIac, kSe},
                       {kIac, 241 /* NOP */},
                       Text("C\r"),
                       {0}}),
               data, toCaller);
  EXPECT_EQ(data, Concat({Text("A"), {0xFF}, Text("B"), Text("C\r")}));
  EXPECT_TRUE(toCaller.empty()) << "requests are the BBS's to answer";

  Bytes wire;
  codec.Encode(Bytes{'x', 0xFF, '\r', 'y'}, wire);
  EXPECT_EQ(wire, (Bytes{'x', 0xFF, 0xFF, '\r', 0, 'y'})) << "binary mode is not known";
}

TEST_F(TelnetCodecTest, EveryByteValueSurvivesTheRoundTrip) {
  AgreeToEverything();
  Bytes all;
  for (int value = 0; value < 256; ++value) all.push_back(static_cast<std::uint8_t>(value));
  Bytes wire;
  // With binary agreed, only 255 grows, so the 256 values become 257 bytes on the wire.
  codec.Encode(all, wire);
  // This end never calls Start; it has only data to decode, so it owes no replies.
  TelnetCodec far;
  Bytes data;
  Bytes replies;
  far.Decode(wire, data, replies);
  // Only the CR NUL / CR LF pairing can touch the stream; 0Dh is followed by 0Eh here.
  EXPECT_EQ(data, all);
  EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace pc
