// The record tool's drop-file readers (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF) on any file, and the
// door's records made from what they read.
//
// The input: one byte of settings (bits 0-1 the format, bit 2 the telnet option, bits 3-5 the
// file's name), then the file's bytes.
//
// Beyond not crashing: a file is refused only with the tool's message; from an accepted one,
// every string of the drop record is within its room and holds the start of what the file
// gave, the numbers are not negative, every note names the file, the line for COM1 is a
// PC_COMn value the emulated PC takes, of the kind the caller's line needs (or refused with a
// message when the file gives none), and the tool's own check finds no fault in the two
// records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/records.h"
#include "pc/lines/com_port_config.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/caller_records.h"
#include "tools/drop_files.h"
#include "tools/record_check.h"
#include "tools/tool_error.h"

namespace {

using fuzz::Require;
using tools::CallerLine;

constexpr std::uint8_t kFormatMask = 0x03;
constexpr std::uint8_t kTelnet = 0x04;
constexpr int kNameShift = 3;
constexpr std::array<tools::DropFormat, 4> kFormats = {
    tools::DropFormat::kDoorSys, tools::DropFormat::kDoor32Sys, tools::DropFormat::kDorinfo,
    tools::DropFormat::kDorinfo};
constexpr std::array<std::string_view, 8> kFileNames = {
    "DORINFO1.DEF", "/bbs/node7/dorinfo7.def", "DORINFO0.DEF", "DORINFO255.DEF", "DORINFO256.DEF",
    "dorinfo.def",  "DORINFO1.DEF/",           "DOOR.SYS"};

// The record's string is the start of the file's value, cut to the field's room.
void CheckString(const std::string& stored, const std::string& given, std::size_t capacity,
                 const char* property) {
  Require(stored.size() <= capacity, property);
  Require(stored == given.substr(0, capacity), property);
}

void CheckLine(const tools::CallerInfo& caller, const tools::LineOptions& options) {
  std::vector<std::string> notes;
  std::string line;
  try {
    line = tools::LineForCaller(caller, options, notes);
  } catch (const tools::ToolError& refused) {
    Require(caller.line == CallerLine::kUnknown || caller.handle < 0,
            "only a file that gives no way to the caller is refused a line");
    Require(refused.what()[0] != '\0', "a refusal says why");
    return;
  }
  pc::ComPortConfig port;
  Require(pc::ParseComPort(line, port).has_value(),
          "the line for COM1 is one the emulated PC takes");
  switch (caller.line) {
    case CallerLine::kLocal:
      Require(port.kind == pc::LineKind::kNone, "a local caller has no line");
      break;
    case CallerLine::kSocket:
      Require(port.kind == pc::LineKind::kFd && port.fd == caller.handle,
              "a handed-down socket is its descriptor");
      break;
    case CallerLine::kSerial:
      Require(port.kind == (caller.handle >= 0 ? pc::LineKind::kFd : pc::LineKind::kStdio),
              "a serial caller comes by descriptor or on standard input");
      break;
    case CallerLine::kUnknown:
      Require(false, "a caller's line that the file does not give is refused");
      break;
  }
}

void CheckRecords(const tools::CallerInfo& caller, const tools::LineOptions& options) {
  namespace cap = kit::drop_field;
  Require(caller.securityLevel >= 0 && caller.secondsLeft >= 0 && caller.baudRate >= 0 &&
              caller.uploads >= 0 && caller.downloads >= 0 && caller.uploadKilobytes >= 0 &&
              caller.downloadKilobytes >= 0,
          "the file's numbers are not negative");
  const tools::NodeRecords records = tools::RecordsForCaller(caller);
  // The notes of the values, those of values cut or capped for the records among them, and
  // those of the caller's line.
  for (const auto* notes : {&records.notes, &caller.lineNotes}) {
    for (const std::string& note : *notes) {
      Require(note.find(" line") != std::string::npos, "a note names the file's line");
    }
  }
  const kit::DropRecord& drop = records.drop;
  CheckString(drop.userName(), caller.name, cap::kUserName.capacity, "userName within its room");
  CheckString(drop.userSecondLine(), caller.secondLine, cap::kUserSecondLine.capacity,
              "userSecondLine within its room");
  CheckString(drop.conferenceAccess(), caller.conferences, cap::kConferenceAccess.capacity,
              "conferenceAccess within its room");
  Require(drop.callerEmulation() == (caller.ansi ? "ANS" : "ASC"), "the emulation is ANS or ASC");
  Require(drop.timeLeft() >= 0 && drop.baudRate() >= 0 && drop.uploadCount() >= 0 &&
              drop.downloadCount() >= 0,
          "the record's numbers are not negative");
  Require(drop.localMode() == (caller.line == CallerLine::kLocal), "local mode for a local caller");
  CheckLine(caller, options);
  for (const auto& findings : {tools::CheckRecord(records.config), tools::CheckRecord(drop)}) {
    for (const tools::Finding& finding : findings) {
      Require(!finding.fault, "the record tool's own check finds no fault in what it made");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t settings = data[0];
  const tools::DropFormat format = kFormats[settings & kFormatMask];
  const std::string_view fileName = kFileNames[(settings >> kNameShift) % kFileNames.size()];
  tools::LineOptions options;
  if ((settings & kTelnet) != 0) options.telnet = tools::TelnetMode::kNegotiate;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  tools::CallerInfo caller;
  try {
    caller = tools::ParseDropFile(format, text, fileName);
  } catch (const tools::ToolError& refused) {
    Require(refused.what()[0] != '\0', "a refusal says why");
    return 0;
  }
  if (caller.node) Require(*caller.node >= 0, "a node number is not negative");
  CheckRecords(caller, options);
  return 0;
}
