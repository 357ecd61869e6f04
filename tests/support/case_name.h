// Test names for the rows of a parameter table (INSTANTIATE_TEST_SUITE_P's fourth argument):
// readable, the same in every build, and usable with --gtest_filter and ctest -R.
#pragma once

#include <concepts>
#include <ostream>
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

// A text as a test name in the shape of one: its words' letters and digits, each word begun in
// upper case ("--line fd:5,raw" is LineFd5Raw); an empty text is Empty.
inline std::string CamelName(std::string_view text) {
  std::string name;
  bool wordStart = true;
  for (const char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) {
      wordStart = true;
      continue;
    }
    name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    wordStart = false;
  }
  return name.empty() ? "Empty" : name;
}

// A table's row by its name: its own `name` field, or else a `CaseNameOf(const Row&)` beside the
// row's type (found by argument-dependent lookup) that spells it from the row's values.
template <typename Row>
std::string NameOf(const Row& row) {
  if constexpr (requires { row.name; }) {
    return std::string(row.name);
  } else {
    return CaseNameOf(row);
  }
}

template <typename Row>
concept NamedRow = requires(const Row& row) {
  row.name;
}
|| requires(const Row& row) {
  { CaseNameOf(row) } -> std::convertible_to<std::string>;
};

// INSTANTIATE_TEST_SUITE_P's name generator for such rows.
struct ByCaseName {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return NameOf(info.param);
  }
};
using ByNameField = ByCaseName;

// A row printed by its name where a failure would show its bytes ("GetParam() = AltH"): a test
// file brings it into its rows' namespace with `using testing_support::PrintTo;`.
template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << NameOf(row);
}

}  // namespace testing_support
