#include "pc/lines/utf8_codec.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "pc/lines/line_factory.h"
#include "pc/lines/telnet_codec.h"
#include "tests/pc/lines/line_wait.h"

namespace pc {
namespace {

using testing::Bytes;
using testing::LineRig;
using testing::LineView;
using testing::ReadFromPeer;
using testing::WriteToPeer;
using Codes = std::vector<std::uint8_t>;

Codes Decoded(const Codes& utf8, std::size_t piece) {
  Utf8Codec translator;
  Codes codes;
  for (std::size_t at = 0; at < utf8.size(); at += piece) {
    translator.Decode(std::span(utf8).subspan(at, std::min(piece, utf8.size() - at)), codes);
  }
  return codes;
}

TEST(Utf8CodecTest, EveryPcCodeComesBackAsItWent) {
  Codes all;
  for (int code = 0; code < 256; ++code) {
    const Codes one = {static_cast<std::uint8_t>(code)};
    Codes utf8;
    Utf8Codec::Encode(one, utf8);
    EXPECT_EQ(Decoded(utf8, utf8.size()), one) << code;
    // A control goes as itself; everything else outside ASCII as a glyph, never as the
    // raw byte, so a UTF-8 terminal can show it.
    const bool ascii = code >= 0x20 && code < 0x7F;
    if (SentAsControl(one[0]) || ascii) {
      EXPECT_EQ(utf8, one) << code;
    } else {
      EXPECT_GT(utf8.size(), 1u) << code;
    }
    all.push_back(one[0]);
  }
  Codes stream;
  Utf8Codec::Encode(all, stream);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, stream.size()}) {
    EXPECT_EQ(Decoded(stream, piece), all) << "pieces of " << piece;
  }
}

TEST(Utf8CodecTest, TheControlsAnsiNeedsStayControls) {
  const Codes controls = {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1B};
  for (int code = 0; code < 256; ++code) {
    const bool listed = std::find(controls.begin(), controls.end(), code) != controls.end();
    EXPECT_EQ(SentAsControl(static_cast<std::uint8_t>(code)), listed) << code;
  }
  const std::pair<std::uint8_t, Codes> glyphs[] = {
      {0x01, Bytes("\u263A")},  // ☺
      {0x10, Bytes("\u25BA")},  // ►
      {0x7F, Bytes("\u2302")},  // ⌂
      {0x80, Bytes("\u00C7")},  // Ç
      {0xB3, Bytes("\u2502")},  // │
      {0xDB, Bytes("\u2588")},  // █
      {0xFE, Bytes("\u25A0")},  // ■
      {0xFF, Bytes("\u00A0")},  // no-break space
  };
  for (const auto& [code, utf8] : glyphs) {
    Codes out;
    Utf8Codec::Encode(Codes{code}, out);
    EXPECT_EQ(out, utf8) << int(code);
  }
}

TEST(Utf8CodecTest, WhatTheCallerTypesBecomesPcCodes) {
  const std::pair<Codes, Codes> cases[] = {
      {Bytes("a\r\x1B[A"), Bytes("a\r\x1B[A")},  // ASCII and controls as typed
      {Bytes("\u00E9t\u00E9"), {0x82, 't', 0x82}},
      {Bytes("\u20AC"), Bytes("?")},           // not in the PC set
      {Bytes("\U0001F600"), Bytes("?")},       // nor is this
      {{0xC3, 'a'}, Bytes("?a")},              // cut short by a plain character
      {{0xE2, 0x94}, {}},                      // still waiting for the rest
      {{0x80, 'b'}, Bytes("?b")},              // a stray continuation
      {{0xC0, 0x80}, Bytes("?")},              // an overlong NUL
      {{0xE0, 0x80, 0xAF}, Bytes("?")},        // an overlong slash
      {{0xED, 0xA0, 0x80}, Bytes("?")},        // a surrogate
      {{0xF4, 0x90, 0x80, 0x80}, Bytes("?")},  // beyond the last code point
      {{0xFF, 0xFE}, Bytes("??")},             // bytes UTF-8 never has
  };
  for (const auto& [utf8, codes] : cases) {
    EXPECT_EQ(Decoded(utf8, utf8.size()), codes) << std::string(utf8.begin(), utf8.end());
    if (!utf8.empty()) {
      EXPECT_EQ(Decoded(utf8, 1), codes) << std::string(utf8.begin(), utf8.end());
    }
  }
}

TEST(Utf8LineTest, ALineWithTheOptionTranslatesBothWaysUnderTelnet) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ComPortConfig config;
  ASSERT_TRUE(ParseComPort("fd:" + std::to_string(pair[0]) + ",telnet,utf8", config));
  ASSERT_TRUE(config.utf8);
  LineRig rig;
  auto line = OpenSerialLine(config, rig.Host());
  ASSERT_TRUE(line) << line.error().message;
  rig.Start(std::move(*line));
  rig.Line().Flush();
  ReadFromPeer(pair[1], 15);  // the telnet offers

  ASSERT_TRUE(rig.SendAll(Codes{0xFE, ' ', 0xFF, '\r', '\n'}));
  // This caller has not agreed to binary yet, so CR goes out as CR NUL.
  const Codes expected = {0xE2, 0x96, 0xA0, ' ', 0xC2,
                          0xA0, '\r', 0x00, '\n'};  // ■, no-break space
  EXPECT_EQ(ReadFromPeer(pair[1], expected.size()), expected);

  // é split by a telnet command, then Enter as CR NUL.
  WriteToPeer(pair[1], {0xC3, telnet::kIac, 241, 0xA9, '\r', 0});
  LineView view;
  ASSERT_TRUE(rig.WaitFor(view, [](const LineView& v) { return v.received.size() >= 2; }));
  EXPECT_EQ(view.received, (Codes{0x82, '\r'}));
  rig.End();
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace pc
