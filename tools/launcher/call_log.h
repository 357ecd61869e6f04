// The call's line for the BBS's log:
//
//   node=2 caller="Ada Quill" end=hangup minutes=3 left=42 exit=0
//
// end is how the call ended: done (the door ended it), hangup (the caller's carrier went),
// time-up (no time was left), SIGTERM and the like (a signal from the BBS, passed on to the
// door, or one that killed it), error (the door stopped with an error code). minutes is the
// time the door ran, in whole minutes rounded up; left the caller's minutes left as the door
// wrote them back, when it did; exit the launcher's exit code.
#pragma once

#include <optional>
#include <string>

#include "kit/records.h"
#include "tools/launcher/door_process.h"

namespace launcher {

struct CallOutcome {
  int node = 0;
  std::string caller;
  DoorEnd end;
  std::optional<kit::DropRecord> after;  // the drop record as the door wrote it back
};

std::string HowTheCallEnded(const CallOutcome& outcome);
std::string CallLogLine(const CallOutcome& outcome);

}  // namespace launcher
