#include "tools/drop_file_lines.h"

#include <algorithm>

#include "tools/text_helpers.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

constexpr char kEndOfFile = '\x1A';
constexpr std::int64_t kHighestComPort = 255;

// The value of the digits, or -1 when there are none or they pass `highest`.
std::int64_t DigitsValue(std::string_view digits, std::int64_t highest) {
  if (digits.empty()) return -1;
  std::int64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return -1;
    value = value * 10 + (c - '0');
    if (value > highest) return -1;
  }
  return value;
}

}  // namespace

DropFileLines::DropFileLines(std::string_view text, std::string fileKind, std::size_t leastLines)
    : fileKind_(std::move(fileKind)) {
  text = text.substr(0, text.find(kEndOfFile));
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines_.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crLf ? 2 : 1));
  }
  if (lines_.size() < leastLines) {
    Fail(fileKind_ + " has " + std::to_string(lines_.size()) + " lines; it needs at least " +
         std::to_string(leastLines));
  }
}

std::string DropFileLines::Text(std::size_t number) const {
  return Has(number) ? Trim(lines_[number - 1]) : "";
}

std::int64_t DropFileLines::Number(std::size_t number, std::string_view what,
                                   std::int64_t highest) const {
  const std::string text = Text(number);
  const std::int64_t value = DigitsValue(text, highest);
  if (value < 0) {
    Refuse(number, what,
           "\"" + text + "\" is not a whole number from 0 to " + std::to_string(highest));
  }
  return value;
}

std::int64_t DropFileLines::LeadingNumber(std::size_t number, std::string_view what,
                                          std::int64_t highest) const {
  const std::string text = Text(number);
  const auto end = std::find_if_not(text.begin(), text.end(), IsDigit);
  if (end == text.begin()) return 0;
  const std::int64_t value =
      DigitsValue(std::string_view(text.data(), end - text.begin()), highest);
  if (value < 0) Refuse(number, what, "\"" + text + "\" is beyond " + std::to_string(highest));
  return value;
}

std::int64_t DropFileLines::ComPort(std::size_t number) const {
  std::string text = Text(number);
  if (text.size() >= 3 && (text[0] == 'C' || text[0] == 'c') &&
      (text[1] == 'O' || text[1] == 'o') && (text[2] == 'M' || text[2] == 'm')) {
    text.erase(0, 3);
  }
  if (!text.empty() && text.back() == ':') text.pop_back();
  const std::int64_t value = DigitsValue(text, kHighestComPort);
  if (value < 0) Refuse(number, "COM port", "\"" + Text(number) + "\" is not COM0: to COM255:");
  return value;
}

void DropFileLines::Refuse(std::size_t number, std::string_view what, std::string_view why) const {
  Fail(fileKind_ + " line " + std::to_string(number) + " (" + std::string(what) +
       "): " + std::string(why));
}

}  // namespace tools
