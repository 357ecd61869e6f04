#include "tools/drop_file_lines.h"

#include <algorithm>

#include "tools/text_helpers.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

constexpr char kEndOfFile = '\x1A';
constexpr std::int64_t kHighestComPort = 255;

// What a line's text says as a whole number.
struct ReadNumber {
  // kEmpty is the default, so the `{}` that ReadWhole returns for an empty text means empty and
  // not a valid 0.
  enum Kind { kEmpty, kNotANumber, kNegative, kTooLarge, kFine } kind = kEmpty;
  std::int64_t value = 0;
};

// An optional sign, then digits and nothing else; a value past `highest` is kTooLarge.
ReadNumber ReadWhole(std::string_view text, std::int64_t highest) {
  if (text.empty()) return {};
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) {
    return {ReadNumber::kNotANumber};
  }
  std::int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // Checked after each digit, so a long run of digits stops early instead of overflowing, as
    // long as `highest` is well below the int64 limit. With `highest` 255, "2560" stops at 256.
    if (value > highest) return {negative ? ReadNumber::kNegative : ReadNumber::kTooLarge};
  }
  // "-0" passes as 0; a sign makes the number negative only when the value is not 0.
  if (negative && value != 0) return {ReadNumber::kNegative};
  return {ReadNumber::kFine, value};
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

DropFileLines::DropFileLines(std::string_view text, std::string fileKind, std::size_t leastLines)
    : fileKind_(std::move(fileKind)) {
  // Without a ^Z, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find(kEndOfFile));
  // An empty line in the middle is kept, as values are found by their position. A line end that
  // closes the text adds no line: "A\r\n" is one line.
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines_.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    // CR LF has to count as one end. Taken as two, it would put an empty line after each real one
    // and shift the line numbers that follow.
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
                                   std::int64_t highest) {
  const std::string text = Text(number);
  const ReadNumber read = ReadWhole(text, highest);
  switch (read.kind) {
    case ReadNumber::kFine:
      return read.value;
    case ReadNumber::kEmpty:
      Note(number, what, "empty; 0 is taken");
      return 0;
    case ReadNumber::kNotANumber:
      Note(number, what, Quoted(text) + " is not a number; 0 is taken");
      return 0;
    case ReadNumber::kNegative:
      Note(number, what, Quoted(text) + " is negative; 0 is taken");
      return 0;
    case ReadNumber::kTooLarge:
      Note(number, what,
           Quoted(text) + " is beyond " + std::to_string(highest) + "; " + std::to_string(highest) +
               " is taken");
      return highest;
  }
  return 0;
}

std::int64_t DropFileLines::OptionalNumber(std::size_t number, std::string_view what,
                                           std::int64_t highest) {
  // Only the empty case skips the note; other unusable text still gets Number's default and its
  // note.
  if (Text(number).empty()) return 0;
  return Number(number, what, highest);
}

std::optional<std::int64_t> DropFileLines::NumberOrNothing(std::size_t number,
                                                           std::string_view what,
                                                           std::int64_t highest) {
  const std::string text = Text(number);
  const ReadNumber read = ReadWhole(text, highest);
  if (read.kind == ReadNumber::kFine) return read.value;
  if (read.kind == ReadNumber::kEmpty) {
    Note(number, what, "empty");
  } else {
    Note(number, what,
         Quoted(text) + " is not a whole number from 0 to " + std::to_string(highest));
  }
  return std::nullopt;
}

std::int64_t DropFileLines::LeadingNumber(std::size_t number, std::string_view what,
                                          std::int64_t highest) {
  const std::string text = Text(number);
  const auto end = std::find_if_not(text.begin(), text.end(), IsDigit);
  if (end == text.begin()) return 0;
  // The slice holds at least one digit and nothing else, so the answer is either kFine or
  // kTooLarge, and one note is enough.
  const ReadNumber read = ReadWhole(
      std::string_view(text.data(), static_cast<std::size_t>(end - text.begin())), highest);
  if (read.kind == ReadNumber::kFine) return read.value;
  Note(number, what,
       Quoted(text) + " is beyond " + std::to_string(highest) + "; " + std::to_string(highest) +
           " is taken");
  return highest;
}

std::optional<std::int64_t> DropFileLines::ComPort(std::size_t number) {
  std::string text = Text(number);
  if (text.size() >= 3 && (text[0] == 'C' || text[0] == 'c') &&
      (text[1] == 'O' || text[1] == 'o') && (text[2] == 'M' || text[2] == 'm')) {
    text.erase(0, 3);
  }
  if (!text.empty() && text.back() == ':') text.pop_back();
  const ReadNumber read = ReadWhole(text, kHighestComPort);
  // ReadWhole accepts a sign, so the first character is tested too: "COM+1" and "-0" are refused.
  if (read.kind == ReadNumber::kFine && !text.empty() && IsDigit(text.front())) return read.value;
  // The line is read again because `text` has lost its COM and colon by now, and the note quotes
  // the line's full text.
  Note(number, "COM port", Quoted(Text(number)) + " is not COM0: to COM255:");
  return std::nullopt;
}

void DropFileLines::Note(std::size_t number, std::string_view what, std::string_view why) {
  notes_.push_back(Where(number, what) + ": " + std::string(why));
}

std::vector<std::string> DropFileLines::TakeNotes() {
  std::vector<std::string> taken;
  taken.swap(notes_);
  return taken;
}

std::string DropFileLines::Where(std::size_t number, std::string_view what) const {
  return fileKind_ + " line " + std::to_string(number) + " (" + std::string(what) + ")";
}

}  // namespace tools
