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

CallerLine LineOfComPort(DropFileLines& lines) {
  const std::optional<std::int64_t> port = lines.ComPort(line::kComPort);
  if (!port) return CallerLine::kUnknown;
  return *port == 0 ? CallerLine::kLocal : CallerLine::kSerial;
}

// GR and RIP are ANSI, NG and 7E plain. Any other word (AVT for Avatar, a BBS's own) is
// taken as ANSI, which every terminal of today shows.
bool GraphicsIsAnsi(DropFileLines& lines) {
  const std::string graphics = Upper(lines.Text(line::kGraphics));
  if (graphics == "GR" || graphics == "RIP") return true;
  if (graphics == "NG" || graphics == "7E") return false;
  if (graphics == "AVT") {
    lines.Note(line::kGraphics, "graphics", "Avatar (AVT) is shown as ANSI");
  } else {
    lines.Note(
        line::kGraphics, "graphics",
        "\"" + lines.Text(line::kGraphics) + "\" is not GR, NG, 7E, RIP or AVT; ANSI is taken");
  }
  return true;
}

}  // namespace

CallerInfo ParseDoorSys(std::string_view text) {
  DropFileLines lines(text, "DOOR.SYS", kLeastLines);
  CallerInfo caller;
  caller.line = LineOfComPort(lines);
  caller.lineNotes = lines.TakeNotes();

  // A locked port speed, when the BBS gives one, is what the UART runs at.
  const std::int64_t locked =
      lines.LeadingNumber(line::kLockedSpeed, "locked speed", kHighestNumber);
  caller.baudRate =
      locked > 0 ? locked : lines.LeadingNumber(line::kConnectSpeed, "speed", kHighestNumber);

  if (auto node = lines.NumberOrNothing(line::kNode, "node", kHighestNumber)) {
    caller.node = static_cast<int>(*node);
  }
  caller.name = lines.Text(line::kUserName);
  caller.secondLine = lines.Text(line::kLocation);
  caller.sources.name = lines.Where(line::kUserName, "user name");
  caller.sources.secondLine = lines.Where(line::kLocation, "location");
  caller.sources.securityLevel = lines.Where(line::kSecurityLevel, "security level");
  caller.sources.conferences = lines.Where(line::kConferences, "conferences");
  caller.securityLevel = lines.Number(line::kSecurityLevel, "security level", kHighestNumber);

  // The seconds are the finer count; some BBSes leave them 0 and give only the minutes.
  caller.secondsLeft = lines.Number(line::kSecondsLeft, "seconds left", kHighestNumber);
  if (caller.secondsLeft == 0) {
    caller.secondsLeft = lines.Number(line::kMinutesLeft, "minutes left", kHighestMinutes) * 60;
  }
  caller.ansi = GraphicsIsAnsi(lines);

  caller.conferences = lines.Text(line::kConferences);
  caller.uploads = lines.OptionalNumber(line::kUploads, "uploads", kHighestNumber);
  caller.downloads = lines.OptionalNumber(line::kDownloads, "downloads", kHighestNumber);
  caller.uploadKilobytes =
      lines.OptionalNumber(line::kKilobytesUp, "kilobytes uploaded", kHighestNumber);
  caller.downloadKilobytes =
      lines.OptionalNumber(line::kKilobytesDown, "kilobytes downloaded", kHighestNumber);
  caller.notes = lines.TakeNotes();
  return caller;
}

}  // namespace tools
