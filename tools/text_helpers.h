// Small text helpers shared by the record tool's readers.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The text without blanks, tabs and carriage returns at either end.
inline std::string Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

// An ASCII decimal digit, whatever the locale.
inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace tools
