#include "tools/caller_records.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tools/default_records.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

constexpr std::int64_t kHighestSecurityLevel = 255;

// The value cut to the field's room, with a note that names where it came from when that
// loses something.
std::string Fit(const std::string& value, std::size_t capacity, const std::string& source,
                const std::string& field, std::vector<std::string>& notes) {
  if (value.size() <= capacity) return value;
  notes.push_back(source + ": cut to " + std::to_string(capacity) + " characters, the room of " +
                  field);
  return value.substr(0, capacity);
}

// Only the top is bounded: 3000000000 becomes 2147483647. A value below the 32-bit range would not
// survive the cast, so the time left is raised to 0 before it comes here.
std::int32_t Longint(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return lower;
}

// True when the line's options (after its first comma) hold `option`.
bool HasOption(std::string_view line, std::string_view option) {
  // Only the line is lowered, so `option` must be passed in lower case.
  const std::string lower = Lower(line);
  std::size_t start = lower.find(',');
  while (start != std::string::npos) {
    const std::size_t end = lower.find(',', start + 1);
    // In "fd:5,telnet,utf8" the first pass compares "telnet". On the last one `end` is npos, the
    // count is huge and substr stops at the end of the text, giving "utf8".
    if (lower.substr(start + 1, end - start - 1) == option) return true;
    start = end;
  }
  return false;
}

std::string TelnetSuffix(std::optional<TelnetMode> mode, TelnetMode fallback) {
  switch (mode.value_or(fallback)) {
    case TelnetMode::kPassive:
      return ",telnet=passive";
    case TelnetMode::kNegotiate:
      return ",telnet";
    case TelnetMode::kRaw:
      break;
  }
  return "";
}

// The line the drop file itself gives, or nothing when it gives none.
std::optional<std::string> LineOfDropFile(const CallerInfo& caller, const LineOptions& options) {
  switch (caller.line) {
    case CallerLine::kLocal:
      return "none";
    case CallerLine::kSocket:
      // A negative handle stands for no descriptor, and a socket has no other way in, so the
      // caller must get a line from the sysop.
      if (caller.handle < 0) return std::nullopt;
      return "fd:" + std::to_string(caller.handle) +
             TelnetSuffix(options.telnet, TelnetMode::kPassive);
    case CallerLine::kSerial:
      // DOOR32.SYS hands a serial line down by descriptor too; the older files name only a
      // COM port, and a BBS on this system passes such a caller on standard input and output.
      if (caller.handle >= 0) return "fd:" + std::to_string(caller.handle);
      return "stdio" + TelnetSuffix(options.telnet, TelnetMode::kRaw);
    case CallerLine::kUnknown:
      break;
  }
  return std::nullopt;
}

}  // namespace

NodeRecords RecordsForCaller(const CallerInfo& caller) {
  namespace cap = kit::drop_field;
  NodeRecords records;
  records.notes = caller.notes;
  // The caller's line is always the emulated PC's COM1, whatever port the BBS used.
  records.config = NewNodeConfig();

  kit::DropRecord& drop = records.drop;
  const ValueSources& from = caller.sources;
  drop.setUserName(Fit(caller.name, cap::kUserName.capacity, from.name, "userName", records.notes));
  drop.setUserSecondLine(Fit(caller.secondLine, cap::kUserSecondLine.capacity, from.secondLine,
                             "userSecondLine", records.notes));
  drop.setConferenceAccess(Fit(caller.conferences, cap::kConferenceAccess.capacity,
                               from.conferences, "conferenceAccess", records.notes));
  if (caller.securityLevel > kHighestSecurityLevel) {
    records.notes.push_back(from.securityLevel + ": " + std::to_string(caller.securityLevel) +
                            " is capped at 255, the highest securityLevel");
  }
  drop.setSecurityLevel(static_cast<std::uint8_t>(
      std::clamp<std::int64_t>(caller.securityLevel, 0, kHighestSecurityLevel)));
  drop.setTimeLeft(Longint(std::max<std::int64_t>(caller.secondsLeft, 0)));
  drop.setCallerEmulation(caller.ansi ? "ANS" : "ASC");
  drop.setLocalMode(caller.line == CallerLine::kLocal);
  drop.setBaudRate(Longint(caller.baudRate));
  drop.setUploadCount(Longint(caller.uploads));
  drop.setDownloadCount(Longint(caller.downloads));
  // The volumes are in the BBS's unit, here the drop file's kilobytes.
  drop.setUploadVolume(static_cast<double>(caller.uploadKilobytes));
  drop.setDownloadVolume(static_cast<double>(caller.downloadKilobytes));
  return records;
}

std::string LineForCaller(const CallerInfo& caller, const LineOptions& options,
                          std::vector<std::string>& notes) {
  std::string line;
  if (options.line) {
    // The sysop's line: what the file says of the caller's connection does not matter then.
    line = *options.line;
  } else {
    notes.insert(notes.end(), caller.lineNotes.begin(), caller.lineNotes.end());
    const std::optional<std::string> fromFile = LineOfDropFile(caller, options);
    if (!fromFile && caller.line == CallerLine::kUnknown) {
      Fail("the drop file does not say how the caller is connected; give --line");
    }
    if (!fromFile) {
      Fail(
          "the drop file gives no descriptor for the caller's line; give --line (stdio, "
          "tcp:HOST:PORT, ...)");
    }
    line = *fromFile;
  }
  if (options.utf8) {
    if (Lower(line) == "none") {
      notes.push_back("--utf8 is left out: a local caller has no line");
    } else if (!HasOption(line, "utf8")) {
      line += ",utf8";
    }
  }
  return line;
}

int ParseNodeWord(const std::string& text) {
  // Three digits at most keep std::stoi within range, and the digit test shuts out signs and
  // spaces. Text that fails becomes 0, below the lowest node, so one check refuses "abc", "0" and
  // "256" alike; "007" passes as 7.
  const bool digits = !text.empty() && text.size() <= 3 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const int node = digits ? std::stoi(text) : 0;
  if (node < kLowestNode || node > kHighestNode) {
    Fail("--node \"" + text + "\" is not a node number from 1 to 255");
  }
  return node;
}

int NodeForCaller(const CallerInfo& caller, std::optional<int> given, MissingNode missing,
                  std::string_view fileName, std::vector<std::string>& notes) {
  // Returned without a range check, so it must have been checked already, as ParseNodeWord does.
  if (given) return *given;
  const std::string file(fileName);
  if (caller.node && *caller.node >= kLowestNode && *caller.node <= kHighestNode) {
    return *caller.node;
  }
  const std::string says =
      caller.node ? "names node " + std::to_string(*caller.node) + ", not one from 1 to 255"
                  : "names no node";
  if (missing == MissingNode::kRefuse) Fail(file + " " + says + "; give --node");
  notes.push_back(file + " " + says + "; node 1 is taken");
  return kLowestNode;
}

}  // namespace tools
