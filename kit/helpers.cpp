/*
 * Stateless conversions and one file query; unusable input gives a defined result, such as no
 * value, zero or an empty string.
 */
#include "kit/helpers.h"

#include <algorithm>

namespace kit {
namespace {

constexpr int kPadLimit = 50;

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // Filtering by base last rejects "A" in decimal, where its value 10 is not below 10; the -1 of
  // an unknown character passes through.
  return value < base ? value : -1;
}

}  // namespace

std::string NumToText(std::int32_t n) {
  return std::to_string(n);
}

// Decimal values must fit a signed 32-bit number (2147483648 only after "-"); hexadecimal
// ones may use all 32 bits and are taken as their two's complement pattern ($FFFFFFFF is -1).
std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Stops empty or blank text, and a sign or "$" with no digits after it.
  if (i == text.size()) return std::nullopt;

  // The largest magnitude allowed, chosen by base first, so a sign does not change the hexadecimal
  // limit.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Testing after every digit keeps the next product under 37 bits, so the 64-bit magnitude
    // cannot overflow however long the text is.
    if (magnitude > limit) return std::nullopt;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  // Negating as unsigned is defined even for 2147483648, whose pattern stays 0x80000000;
  // "-$FFFFFFFF" gives 1.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::int32_t NumberOrZero(std::string_view text) {
  return ParseWholeNumber(text).value_or(0);
}

bool FileExists(platform::Files& files, std::string_view name) {
  std::uint8_t attributes = 0;
  // Any failed query counts as no file, not just a missing name.
  if (files.GetAttributes(name, attributes) != platform::kDosOk) return false;
  return (attributes &
          (platform::file_attribute::kDirectory | platform::file_attribute::kVolumeLabel)) == 0;
}

char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

std::string PadRight(std::string_view text, int n) {
  // A negative n becomes 0 and gives an empty string.
  const std::size_t width = static_cast<std::size_t>(std::clamp(n, 0, kPadLimit));
  std::string padded(text.substr(0, width));
  padded.resize(width, ' ');
  return padded;
}

std::string PadLeft(std::string_view text, int n) {
  const std::size_t width = static_cast<std::size_t>(std::clamp(n, 0, kPadLimit));
  // Returning here also keeps the unsigned subtraction below from wrapping. The cut keeps the left
  // end: "12345" at width 3 is "123".
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

void ToggleFlag(std::uint8_t& flag) {
  flag = flag == 0 ? 1 : 0;
}

}  // namespace kit
