// DORINFOn.DEF: thirteen lines; some BBSes leave out the last (the FOSSIL flag), which the
// door does not need.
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
constexpr std::int64_t kPlain = 0;
constexpr std::int64_t kHighestGraphics = 2;
constexpr std::int64_t kHighestNumber = 2147483647;
constexpr std::int64_t kHighestMinutes = kHighestNumber / 60;
constexpr int kHighestNodeInName = 255;

// DORINFO<digits>.DEF in any letter case, after the last slash.
std::optional<int> NodeFromFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  constexpr std::string_view kPrefix = "DORINFO";
  constexpr std::string_view kSuffix = ".DEF";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  const std::string digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
  }
  const int node = std::stoi(digits);
  if (node < 1 || node > kHighestNodeInName) return std::nullopt;
  return node;
}

}  // namespace

CallerInfo ParseDorinfo(std::string_view text, std::string_view fileName) {
  const DropFileLines lines(text, "DORINFO1.DEF", kLeastLines);
  CallerInfo caller;
  caller.line = lines.ComPort(line::kComPort) == 0 ? CallerLine::kLocal : CallerLine::kSerial;
  caller.baudRate = lines.LeadingNumber(line::kBaudRate, "baud rate", kHighestNumber);
  caller.name = lines.Text(line::kFirstName);
  if (const std::string last = lines.Text(line::kLastName); !last.empty()) {
    caller.name += caller.name.empty() ? last : " " + last;
  }
  caller.secondLine = lines.Text(line::kLocation);
  caller.ansi = lines.Number(line::kGraphics, "graphics", kHighestGraphics) != kPlain;
  caller.securityLevel = lines.Number(line::kSecurityLevel, "security level", kHighestNumber);
  caller.secondsLeft = lines.Number(line::kMinutesLeft, "minutes left", kHighestMinutes) * 60;
  caller.node = NodeFromFileName(fileName);
  return caller;
}

}  // namespace tools
