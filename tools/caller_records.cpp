#include "tools/caller_records.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tools/default_records.h"

namespace tools {
namespace {

constexpr std::int64_t kHighestSecurityLevel = 255;

// The value cut to the field's room, with a note when that loses something.
std::string Fit(const std::string& value, std::size_t capacity, const std::string& field,
                std::vector<std::string>& notes) {
  if (value.size() <= capacity) return value;
  notes.push_back(field + " cut to " + std::to_string(capacity) + " characters");
  return value.substr(0, capacity);
}

std::int32_t Longint(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

NodeRecords RecordsForCaller(const CallerInfo& caller, const ConvertOptions& options) {
  namespace cap = kit::drop_field;
  NodeRecords records;
  // The caller's line is always the emulated PC's COM1, whatever port the BBS used.
  records.config = NewNodeConfig();

  kit::DropRecord& drop = records.drop;
  drop.setUserName(Fit(caller.name, cap::kUserName.capacity, "userName", records.notes));
  drop.setUserSecondLine(
      Fit(caller.secondLine, cap::kUserSecondLine.capacity, "userSecondLine", records.notes));
  drop.setConferenceAccess(
      Fit(caller.conferences, cap::kConferenceAccess.capacity, "conferenceAccess", records.notes));
  if (caller.securityLevel > kHighestSecurityLevel) {
    records.notes.push_back("securityLevel " + std::to_string(caller.securityLevel) +
                            " capped at 255");
  }
  drop.setSecurityLevel(
      static_cast<std::uint8_t>(std::min(caller.securityLevel, kHighestSecurityLevel)));
  drop.setTimeLeft(Longint(caller.secondsLeft));
  drop.setCallerEmulation(caller.ansi ? "ANS" : "ASC");
  drop.setLocalMode(caller.line == CallerLine::kLocal);
  drop.setBaudRate(Longint(caller.baudRate));
  drop.setUploadCount(Longint(caller.uploads));
  drop.setDownloadCount(Longint(caller.downloads));
  // The volumes are in the BBS's unit, here the drop file's kilobytes.
  drop.setUploadVolume(static_cast<double>(caller.uploadKilobytes));
  drop.setDownloadVolume(static_cast<double>(caller.downloadKilobytes));

  switch (caller.line) {
    case CallerLine::kLocal:
      records.line = "none";
      break;
    case CallerLine::kSocket:
      records.line = "fd:" + std::to_string(caller.handle) + (options.telnet ? ",telnet" : "");
      break;
    case CallerLine::kSerial:
      // DOOR32.SYS hands a serial line down by descriptor too; the older files name only a
      // COM port, and a BBS on this system passes such a caller on standard input and output.
      records.line = caller.handle >= 0 ? "fd:" + std::to_string(caller.handle)
                                        : std::string("stdio") + (options.telnet ? ",telnet" : "");
      break;
  }
  return records;
}

}  // namespace tools
