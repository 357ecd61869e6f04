// The PC character set (code page 437) as Unicode, glyphs for the control range included.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

char32_t Cp437ToUnicode(std::uint8_t code);
// Appends the UTF-8 form of the glyph for `code`.
void AppendCp437AsUtf8(std::uint8_t code, std::string& out);

}  // namespace pc
