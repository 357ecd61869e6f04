/*
 * Checks the translation of code page 437 into Unicode and UTF-8, taking each code as the glyph a
 * text screen shows, not as a control character. Chosen glyphs are compared with a table, then
 * whole ranges are checked by rule.
 */
#include "pc/charset/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pc {
namespace {

struct Glyph {
  std::uint8_t code;
  char32_t unicode;
  const char* utf8;
};

TEST(Cp437Test, ShowsTheGlyphsOfTheCharacterGenerator) {
  const Glyph glyphs[] = {
      {0x00, U' ', " "},                  // a text screen shows 00h as a blank
      {0x01, U'\u263A', "\xE2\x98\xBA"},  // ☺
      {0x0A, U'\u25D9', "\xE2\x97\x99"},  // ◙
      {0x1F, U'\u25BC', "\xE2\x96\xBC"},  // ▼
      {0x41, U'A', "A"},
      {0x7F, U'\u2302', "\xE2\x8C\x82"},  // ⌂
      {0x80, U'\u00C7', "\xC3\x87"},      // Ç
      {0x9E, U'\u20A7', "\xE2\x82\xA7"},  // ₧
      {0xB0, U'\u2591', "\xE2\x96\x91"},  // ░
      {0xB1, U'\u2592', "\xE2\x96\x92"},  // ▒
      {0xB2, U'\u2593', "\xE2\x96\x93"},  // ▓
      {0xC4, U'\u2500', "\xE2\x94\x80"},  // ─
      {0xC9, U'\u2554', "\xE2\x95\x94"},  // ╔
      {0xCD, U'\u2550', "\xE2\x95\x90"},  // ═
      {0xE1, U'\u00DF', "\xC3\x9F"},      // ß
      {0xFE, U'\u25A0', "\xE2\x96\xA0"},  // ■
      {0xFF, U'\u00A0', "\xC2\xA0"},      // non-breaking space
  };
  for (const Glyph& glyph : glyphs) {
    SCOPED_TRACE(testing::Message() << "code " << std::hex << int{glyph.code});
    EXPECT_EQ(Cp437ToUnicode(glyph.code), glyph.unicode);
    // The text starts non-empty to prove that the glyph is appended and what was there is kept.
    std::string utf8 = "<";
    AppendCp437AsUtf8(glyph.code, utf8);
    EXPECT_EQ(utf8, std::string("<") + glyph.utf8);
  }
}

TEST(Cp437Test, PrintableAsciiIsItself) {
  // Stops before 0x7F, which is no control code here but the house at U+2302.
  for (int code = 0x20; code <= 0x7E; ++code) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code));
  }
}

// Code 0 is left out because it shows the same blank as 0x20. Code 0xFF may stay, since its
// non-breaking space is a different code point.
TEST(Cp437Test, EveryCodeButTheNulHasAGlyphOfItsOwn) {
  std::set<char32_t> seen;
  // An int counter, because a std::uint8_t could never reach 256 and the loop would not end.
  for (int code = 1; code < 256; ++code) {
    EXPECT_TRUE(seen.insert(Cp437ToUnicode(static_cast<std::uint8_t>(code))).second)
        << "code " << std::hex << code << " repeats a glyph";
  }
}

}  // namespace
}  // namespace pc
