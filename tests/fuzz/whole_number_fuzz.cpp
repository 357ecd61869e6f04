// The whole-number rule (the node number on the command line, the port texts of the node
// configuration) on any text.
//
// Beyond not crashing: NumberOrZero is ParseWholeNumber's value or 0; a plain decimal text
// gets the value strtoll gives it, and is refused exactly when that value is beyond 32 bits;
// and the first four bytes taken as a number come back from NumToText, also after blanks and
// a "+", and from "$" and their hexadecimal digits.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "kit/helpers.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;

// Blanks, an optional sign and at least one decimal digit, and nothing else.
bool IsPlainDecimal(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  return i < text.size() && text.find_first_not_of("0123456789", i) == std::string_view::npos;
}

void CheckAgainstStrtoll(std::string_view text, std::optional<std::int32_t> parsed) {
  const std::string copy(text);
  errno = 0;
  const long long value = std::strtoll(copy.c_str(), nullptr, 10);
  const bool fits = errno != ERANGE && value >= INT32_MIN && value <= INT32_MAX;
  Require(parsed.has_value() == fits, "a decimal text is refused exactly when out of range");
  if (fits) Require(*parsed == value, "a decimal text has the value strtoll gives it");
}

void CheckRoundTrip(std::int32_t n) {
  const std::string text = kit::NumToText(n);
  Require(kit::ParseWholeNumber(text) == n, "NumToText parses back");
  if (n >= 0) Require(kit::ParseWholeNumber("  +" + text) == n, "blanks and + are allowed");
  char hex[16];
  std::snprintf(hex, sizeof hex, "$%X", static_cast<std::uint32_t>(n));
  Require(kit::ParseWholeNumber(hex) == n, "hexadecimal is the two's complement pattern");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> parsed = kit::ParseWholeNumber(text);
  Require(kit::NumberOrZero(text) == parsed.value_or(0), "NumberOrZero agrees");
  if (IsPlainDecimal(text)) CheckAgainstStrtoll(text, parsed);
  if (size >= sizeof(std::int32_t)) {
    std::int32_t n;
    std::memcpy(&n, data, sizeof n);
    CheckRoundTrip(n);
  }
  return 0;
}
