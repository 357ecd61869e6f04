// The parser of the sysop's key scripts (PC_KEYS) on any text.
//
// Beyond not crashing: every step is a key a PC keyboard gives or a wait; a file read whole and
// a pipe read line by line agree (the same steps, or the error on the same line); a comment
// after a good line changes nothing; and any text put in quotes, with \" and \\ for its quotes
// and backslashes, is typed one key for each of its characters, or refused as a whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/key_script.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;
using Steps = std::vector<pc::KeyScriptStep>;

constexpr std::uint8_t kHighestScanCode = 0xA6;

bool SameSteps(const Steps& a, const Steps& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].key.has_value() != b[i].key.has_value() || a[i].wait != b[i].wait) return false;
    if (a[i].key &&
        (a[i].key->character != b[i].key->character || a[i].key->scanCode != b[i].key->scanCode)) {
      return false;
    }
  }
  return true;
}

void CheckSteps(const Steps& steps) {
  for (const pc::KeyScriptStep& step : steps) {
    if (step.key) {
      Require(step.wait.count() == 0, "a step is a key or a wait, not both");
      Require(step.key->scanCode <= kHighestScanCode, "a scan code the keyboard has");
      Require(step.key->character != 0 || step.key->scanCode != 0,
              "an extended key has a scan code");
    } else {
      Require(step.wait.count() >= 0, "a wait is not negative");
    }
  }
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// What the pipe's reader does with the same text: each line parsed and played on its own.
void CheckLineByLine(std::string_view text, const Steps& whole,
                     const std::optional<std::string>& error) {
  Steps joined;
  const std::vector<std::string_view> lines = Lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Steps steps;
    if (auto line = pc::ParseKeyScriptLine(lines[i], steps); !line) {
      Require(error.has_value(), "a line the pipe refuses is refused in the file too");
      Require(*error == "PC_KEYS: line " + std::to_string(i + 1) + ": " + line.error().message,
              "the file's error names the line the pipe refuses");
      return;
    }
    // A comment after a good line is only a comment.
    Steps commented;
    Require(
        pc::ParseKeyScriptLine(std::string(lines[i]) + " # \"Alt-Q wait", commented).has_value(),
        "a comment after a good line is accepted");
    Require(SameSteps(steps, commented), "a comment adds nothing");
    joined.insert(joined.end(), steps.begin(), steps.end());
  }
  Require(!error.has_value(), "a file the pipe takes line by line is taken whole");
  Require(SameSteps(whole, joined), "the file's steps are the lines' steps");
}

std::size_t Utf8Characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

void CheckQuoted(std::string_view text) {
  std::string line = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') line += '\\';
    line += c;
  }
  line += '"';
  Steps steps;
  if (!pc::ParseKeyScriptLine(line, steps)) return;  // a character no PC key types
  CheckSteps(steps);
  Require(steps.size() == Utf8Characters(text), "one key for each character of the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Steps steps;
  const pc::Result<void> parsed = pc::ParseKeyScript(text, steps);
  const std::optional<std::string> error =
      parsed ? std::nullopt : std::optional<std::string>(parsed.error().message);
  if (!error) CheckSteps(steps);
  CheckLineByLine(text, steps, error);
  CheckQuoted(text);
  return 0;
}
