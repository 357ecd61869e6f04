// Text from outside (a drop file's name, a value quoted in a note) made safe to print on a
// sysop's terminal or in a log: control bytes and bytes past ASCII become \xHH, so no escape
// sequence or line end of a caller's choosing reaches them.
#pragma once

#include <string>
#include <string_view>

namespace tools {

inline std::string PrintableText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      printable += c;
    } else {
      printable += "\\x";
      printable += kHex[byte >> 4];
      printable += kHex[byte & 0xF];
    }
  }
  return printable;
}

}  // namespace tools
