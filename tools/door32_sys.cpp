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
constexpr std::int64_t kLocal = 0;
constexpr std::int64_t kSerial = 1;
constexpr std::int64_t kTelnet = 2;
constexpr std::int64_t kAscii = 0;
constexpr std::int64_t kHighestEmulation = 4;
constexpr std::int64_t kHighestHandle = 65535;
constexpr std::int64_t kHighestNumber = 2147483647;
constexpr std::int64_t kHighestMinutes = kHighestNumber / 60;

}  // namespace

CallerInfo ParseDoor32Sys(std::string_view text) {
  const DropFileLines lines(text, "DOOR32.SYS", kLeastLines);
  CallerInfo caller;
  const std::int64_t type = lines.Number(line::kCommType, "comm type", kTelnet);
  caller.line = type == kLocal    ? CallerLine::kLocal
                : type == kSerial ? CallerLine::kSerial
                                  : CallerLine::kSocket;
  if (caller.line != CallerLine::kLocal) {
    caller.handle =
        static_cast<int>(lines.Number(line::kCommHandle, "comm handle", kHighestHandle));
  }
  caller.baudRate = lines.Number(line::kBaudRate, "baud rate", kHighestNumber);
  caller.name = lines.Text(line::kRealName);
  // The handle goes under the name when it says something the name does not.
  if (lines.Text(line::kHandle) != caller.name) caller.secondLine = lines.Text(line::kHandle);
  caller.securityLevel = lines.Number(line::kSecurityLevel, "security level", kHighestNumber);
  caller.secondsLeft = lines.Number(line::kMinutesLeft, "minutes left", kHighestMinutes) * 60;
  caller.ansi = lines.Number(line::kEmulation, "emulation", kHighestEmulation) != kAscii;
  caller.node = static_cast<int>(lines.Number(line::kNode, "node", kHighestNumber));
  return caller;
}

}  // namespace tools
