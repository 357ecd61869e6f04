// Test names for the rows of a parameter table (INSTANTIATE_TEST_SUITE_P's fourth argument):
// readable, the same in every build, and usable with --gtest_filter and ctest -R.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace testing_support {

// Any text as a test name: letters and digits as they are, blanks and a few signs spelled out,
// any other byte as x and its two hex digits ("\x1B[A" is x1Bx5BA); an empty text is Empty.
inline std::string CaseName(std::string_view text) {
  if (text.empty()) return "Empty";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name += c;
      continue;
    }
    switch (c) {
      case ' ':
        name += "Blank";
        break;
      case '+':
        name += "Plus";
        break;
      case '-':
        name += "Minus";
        break;
      case '$':
        name += "Dollar";
        break;
      case '.':
        name += "Dot";
        break;
      case '_':
        name += '_';
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        name += 'x';
        name += kHex[byte >> 4];
        name += kHex[byte & 0x0F];
      }
    }
  }
  return name;
}

// For a table whose rows carry their own `name`.
struct ByNameField {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace testing_support
