// DORINFOn.DEF: thirteen lines; some BBSes leave out the last (the FOSSIL flag), which the
// door does not need. The n is the node: digits, or one letter for nodes 10 to 35.
#include <cstddef>

#include "tools/drop_file_lines.h"
#include "tools/drop_files.h"
#include "tools/text_helpers.h"

namespace tools {
namespace {

namespace line {
constexpr std::size_t kComPort = 4;   // COM0 local, COM1 ...
constexpr std::size_t kBaudRate = 5;  // "38400 BAUD,N,8,1"
constexpr std::size_t kFirstName = 7;
constexpr std::size_t kLastName = 8;
constexpr std::size_t kLocation = 9;
constexpr std::size_t kGraphics = 10;  // 0 plain, 1 ANSI, 2 ANSI with more
constexpr std::size_t kSecurityLevel = 11;
constexpr std::size_t kMinutesLeft = 12;
}  // namespace line

constexpr std::size_t kLeastLines = line::kMinutesLeft;
constexpr std::int64_t kHighestNumber = 2147483647;
constexpr std::int64_t kHighestMinutes = kHighestNumber / 60;
constexpr int kHighestNodeInName = 999;
constexpr int kFirstLetterNode = 10;  // DORINFOA.DEF

// DORINFO<digits or one letter>.DEF in any letter case, after the last slash.
std::optional<int> NodeFromFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  constexpr std::string_view kPrefix = "DORINFO";
  constexpr std::string_view kSuffix = ".DEF";
  if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string middle =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (middle.size() == 1 && middle[0] >= 'A' && middle[0] <= 'Z') {
    return kFirstLetterNode + (middle[0] - 'A');
  }
  if (middle.empty() || middle.size() > 3) return std::nullopt;
  for (char c : middle) {
    if (!IsDigit(c)) return std::nullopt;
  }
  const int node = std::stoi(middle);
  if (node > kHighestNodeInName) return std::nullopt;
  return node;
}

// 0 is plain and 1 ANSI; 2 and anything else a BBS writes there is taken as ANSI.
bool GraphicsIsAnsi(DropFileLines& lines) {
  const std::string text = lines.Text(line::kGraphics);
  if (text == "0") return false;
  if (text == "1" || text == "2") return true;
  lines.Note(line::kGraphics, "graphics", "\"" + text + "\" is not 0, 1 or 2; ANSI is taken");
  return true;
}

CallerLine LineOfComPort(DropFileLines& lines) {
  const std::optional<std::int64_t> port = lines.ComPort(line::kComPort);
  if (!port) return CallerLine::kUnknown;
  return *port == 0 ? CallerLine::kLocal : CallerLine::kSerial;
}

}  // namespace

CallerInfo ParseDorinfo(std::string_view text, std::string_view fileName) {
  DropFileLines lines(text, "DORINFOn.DEF", kLeastLines);
  CallerInfo caller;
  caller.line = LineOfComPort(lines);
  caller.lineNotes = lines.TakeNotes();
  caller.baudRate = lines.LeadingNumber(line::kBaudRate, "baud rate", kHighestNumber);
  caller.name = lines.Text(line::kFirstName);
  if (const std::string last = lines.Text(line::kLastName); !last.empty()) {
    caller.name += caller.name.empty() ? last : " " + last;
  }
  caller.secondLine = lines.Text(line::kLocation);
  caller.sources.name = lines.FileKind() + " lines " + std::to_string(line::kFirstName) + " and " +
                        std::to_string(line::kLastName) + " (first and last name)";
  caller.sources.secondLine = lines.Where(line::kLocation, "location");
  caller.sources.securityLevel = lines.Where(line::kSecurityLevel, "security level");
  caller.ansi = GraphicsIsAnsi(lines);
  caller.securityLevel = lines.Number(line::kSecurityLevel, "security level", kHighestNumber);
  caller.secondsLeft = lines.Number(line::kMinutesLeft, "minutes left", kHighestMinutes) * 60;
  caller.node = NodeFromFileName(fileName);
  caller.notes = lines.TakeNotes();
  return caller;
}

}  // namespace tools
