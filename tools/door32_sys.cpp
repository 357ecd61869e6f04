// DOOR32.SYS: eleven lines, one value each; a BBS may add more, which are not read.
#include <cstddef>

#include "tools/drop_file_lines.h"
#include "tools/drop_files.h"

namespace tools {
namespace {

namespace line {
constexpr std::size_t kCommType = 1;    // 0 local, 1 serial, 2 telnet
constexpr std::size_t kCommHandle = 2;  // the descriptor of the caller's line
constexpr std::size_t kBaudRate = 3;
constexpr std::size_t kRealName = 6;
constexpr std::size_t kHandle = 7;
constexpr std::size_t kSecurityLevel = 8;
constexpr std::size_t kMinutesLeft = 9;
constexpr std::size_t kEmulation = 10;  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
constexpr std::size_t kNode = 11;
}  // namespace line

constexpr std::size_t kLeastLines = line::kNode;
constexpr std::int64_t kHighestHandle = 65535;
constexpr std::int64_t kHighestNumber = 2147483647;
constexpr std::int64_t kHighestMinutes = kHighestNumber / 60;

CallerLine LineOfCommType(DropFileLines& lines) {
  const std::string text = lines.Text(line::kCommType);
  if (text == "0") return CallerLine::kLocal;
  if (text == "1") return CallerLine::kSerial;
  if (text == "2") return CallerLine::kSocket;
  lines.Note(line::kCommType, "comm type",
             "\"" + text +
                 "\" is not 0 (local), 1 (serial) or 2 (telnet); the caller's line is "
                 "unknown");
  return CallerLine::kUnknown;
}

// ANSI for everything but plain ASCII: a terminal that does Avatar, RIP or more does ANSI too.
bool EmulationIsAnsi(DropFileLines& lines) {
  const std::string text = lines.Text(line::kEmulation);
  if (text == "0") return false;
  if (text == "1" || text == "3" || text == "4") return true;
  if (text == "2") {
    lines.Note(line::kEmulation, "emulation", "Avatar (2) is shown as ANSI");
  } else {
    lines.Note(line::kEmulation, "emulation", "\"" + text + "\" is not 0 to 4; ANSI is taken");
  }
  return true;
}

}  // namespace

CallerInfo ParseDoor32Sys(std::string_view text) {
  DropFileLines lines(text, "DOOR32.SYS", kLeastLines);
  CallerInfo caller;
  caller.line = LineOfCommType(lines);
  if (caller.line == CallerLine::kSerial || caller.line == CallerLine::kSocket) {
    // Some BBSes write -1 when the caller comes another way (ENiGMA's socket or stdio).
    if (auto handle = lines.NumberOrNothing(line::kCommHandle, "comm handle", kHighestHandle)) {
      caller.handle = static_cast<int>(*handle);
    }
  }
  caller.lineNotes = lines.TakeNotes();
  caller.baudRate = lines.Number(line::kBaudRate, "baud rate", kHighestNumber);
  caller.name = lines.Text(line::kRealName);
  caller.sources.name = lines.Where(line::kRealName, "real name");
  caller.sources.secondLine = lines.Where(line::kHandle, "handle");
  caller.sources.securityLevel = lines.Where(line::kSecurityLevel, "security level");
  // The handle goes under the name when it says something the name does not.
  if (lines.Text(line::kHandle) != caller.name) caller.secondLine = lines.Text(line::kHandle);
  caller.securityLevel = lines.Number(line::kSecurityLevel, "security level", kHighestNumber);
  caller.secondsLeft = lines.Number(line::kMinutesLeft, "minutes left", kHighestMinutes) * 60;
  caller.ansi = EmulationIsAnsi(lines);
  if (auto node = lines.NumberOrNothing(line::kNode, "node", kHighestNumber)) {
    caller.node = static_cast<int>(*node);
  }
  caller.notes = lines.TakeNotes();
  return caller;
}

}  // namespace tools
