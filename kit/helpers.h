// Small helpers shared by the kit's parts: numbers as text and back, file tests, padding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kit {

// The decimal text of n: no leading zeros or blanks, "-" before a negative number.
std::string NumToText(std::int32_t n);

// The whole-number rule: leading blanks, an optional "+" or "-", then decimal digits or "$"
// and hexadecimal digits (either case), and nothing after them. Empty text, any other
// character or a value beyond 32 bits gives no value.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);
// The same rule, with 0 for every failure.
std::int32_t NumberOrZero(std::string_view text);

// True when the name denotes an existing file that is neither a directory nor a volume label;
// hidden and system files count.
bool FileExists(platform::Files& files, std::string_view name);

// "a" to "z" become "A" to "Z"; every other byte stays. UpperChar does one character.
std::string UpperText(std::string_view text);
char UpperChar(char c);
// Cut to, or filled with blanks on the right to, n characters; n is taken as at most 50.
std::string PadRight(std::string_view text, int n);
// Filled with blanks on the left to n characters, or cut to the first n; n at most 50.
std::string PadLeft(std::string_view text, int n);

// A boolean byte as the sysop's toggles change it: 0 becomes 1, anything else 0.
void ToggleFlag(std::uint8_t& flag);

}  // namespace kit
