// DOOR.SYS: one value a line. The full form has 52 lines; older BBSes write the first 20 or
// the first 31. Lines past the end of a short file read as empty and give zeros.
#include <algorithm>
#include <cstddef>

#include "tools/drop_file_lines.h"
#include "tools/drop_files.h"

namespace tools {
namespace {

namespace line {
constexpr std::size_t kComPort = 1;       // COM0: local, COM1: ...
constexpr std::size_t kConnectSpeed = 2;  // the caller's connect speed
constexpr std::size_t kNode = 4;
constexpr std::size_t kLockedSpeed = 5;  // the speed the port runs at, when locked
constexpr std::size_t kUserName = 10;
constexpr std::size_t kLocation = 11;
constexpr std::size_t kSecurityLevel = 15;
constexpr std::size_t kSecondsLeft = 18;
constexpr std::size_t kMinutesLeft = 19;
constexpr std::size_t kGraphics = 20;  // GR ANSI, NG plain, 7E seven-bit plain, RIP
constexpr std::size_t kConferences = 23;
constexpr std::size_t kUploads = 28;
constexpr std::size_t kDownloads = 29;
constexpr std::size_t kKilobytesUp = 48;
constexpr std::size_t kKilobytesDown = 49;
}  // namespace line

constexpr std::size_t kLeastLines = line::kGraphics;
constexpr std::int64_t kHighestNumber = 2147483647;
constexpr std::int64_t kHighestMinutes = kHighestNumber / 60;

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

// A number on an optional line: 0 when the file is too short for it or leaves it empty.
std::int64_t OptionalNumber(const DropFileLines& lines, std::size_t number, std::string_view what) {
  if (lines.Text(number).empty()) return 0;
  return lines.Number(number, what, kHighestNumber);
}

}  // namespace

CallerInfo ParseDoorSys(std::string_view text) {
  const DropFileLines lines(text, "DOOR.SYS", kLeastLines);
  CallerInfo caller;
  caller.line = lines.ComPort(line::kComPort) == 0 ? CallerLine::kLocal : CallerLine::kSerial;

  // A locked port speed, when the BBS gives one, is what the UART runs at.
  const std::int64_t locked =
      lines.LeadingNumber(line::kLockedSpeed, "locked speed", kHighestNumber);
  caller.baudRate =
      locked > 0 ? locked : lines.LeadingNumber(line::kConnectSpeed, "speed", kHighestNumber);

  caller.node = static_cast<int>(lines.Number(line::kNode, "node", kHighestNumber));
  caller.name = lines.Text(line::kUserName);
  caller.secondLine = lines.Text(line::kLocation);
  caller.securityLevel = lines.Number(line::kSecurityLevel, "security level", kHighestNumber);

  // The seconds are the finer count; some BBSes leave them 0 and give only the minutes.
  caller.secondsLeft = lines.Number(line::kSecondsLeft, "seconds left", kHighestNumber);
  if (caller.secondsLeft == 0) {
    caller.secondsLeft = lines.Number(line::kMinutesLeft, "minutes left", kHighestMinutes) * 60;
  }

  const std::string graphics = Upper(lines.Text(line::kGraphics));
  if (graphics == "GR" || graphics == "RIP") {
    caller.ansi = true;
  } else if (graphics != "NG" && graphics != "7E") {
    lines.Refuse(line::kGraphics, "graphics",
                 "\"" + lines.Text(line::kGraphics) + "\" is not GR, NG, 7E or RIP");
  }

  caller.conferences = lines.Text(line::kConferences);
  caller.uploads = OptionalNumber(lines, line::kUploads, "uploads");
  caller.downloads = OptionalNumber(lines, line::kDownloads, "downloads");
  caller.uploadKilobytes = OptionalNumber(lines, line::kKilobytesUp, "kilobytes uploaded");
  caller.downloadKilobytes = OptionalNumber(lines, line::kKilobytesDown, "kilobytes downloaded");
  return caller;
}

}  // namespace tools
