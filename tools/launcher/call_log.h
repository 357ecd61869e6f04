// The call's line for the log:
//
//   2026-12-22T14:03:51+01:00 node=2 caller="Ada Quill" line=socket end=hangup minutes=3 left=42
//   exit=0
//
// The time the call ended, in local time with its offset (ISO 8601); the node; the caller's
// name; the kind of the caller's line (local, socket, serial, stdio, tcp, tcp-listen); end,
// how the call ended: done (the door ended it), hangup (the caller's carrier went), time-up
// (no time was left), SIGTERM and the like (a signal from the BBS, passed on to the door, or
// one that killed it), error (the door stopped with an error code); minutes, the time the door
// ran, in whole minutes rounded up; left, the caller's minutes left as the door wrote them
// back, when it did; exit, the launcher's exit code.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "kit/records.h"
#include "tools/launcher/door_process.h"

namespace launcher {

struct CallOutcome {
  int node = 0;
  std::string caller;
  std::string lineKind;
  DoorEnd end;
  std::optional<kit::DropRecord> after;  // the drop record as the door wrote it back
  std::chrono::system_clock::time_point ended;
};

std::string HowTheCallEnded(const CallOutcome& outcome);
std::string CallLogLine(const CallOutcome& outcome);

// "2026-12-22T14:03:51+01:00": the local time, to the second, with its offset from UTC.
std::string IsoTimestamp(std::chrono::system_clock::time_point time);

}  // namespace launcher
