// The caller on one node's line: reads what the door sends (telnet commands taken out), types,
// floods junk and hangs up as its plan says, and reports what it did and saw.
#pragma once

#include <chrono>
#include <random>
#include <string>

#include "tests/soak/soak_plan.h"

namespace soak {

using Clock = std::chrono::steady_clock;

struct CallerReport {
  bool sawEnd = false;    // the door closed the line while the caller was still on it
  bool hungUp = false;    // the caller hung up first
  bool sentJunk = false;  // junk went out, so its CRs and spaces may have ended pauses
  int answers = 0;        // CRs and spaces the caller typed on purpose
  int promptsSeen = 0;
  bool sawLastErase = false;  // the last pause was erased before the caller hung up
  std::size_t bytesSeen = 0;
  bool sawLastKey = false;  // the door showed that it read the sysop's last key
  std::string error;        // what the caller waited for in vain
  std::string typed;        // what the caller typed on purpose, junk left out
};

// Plays the plan's behaviour on a connected socket and closes it.
CallerReport RunCaller(const CallerPlan& plan, int socket, Clock::time_point deadline);

}  // namespace soak
