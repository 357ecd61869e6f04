// One node of the soak: its BBS folder made with the record tool, the door started on a TCP
// line with its key script, the caller, the door's end within a hard deadline, and the check
// of what the door left.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/soak/soak_caller.h"
#include "tests/soak/soak_plan.h"

namespace soak {

struct SoakSettings {
  std::string door;     // the built lumbrack
  std::string records;  // the built lumbrack-records
  std::string work;     // the folder that holds every node's folder
  std::chrono::seconds deadline{60};
};

struct NodeOutcome {
  CallerPlan plan;
  CallerReport caller;
  bool started = false;  // a caller got through to the door
  bool killed = false;   // the door outlived its deadline
  int exitCode = -1;
  int signal = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user and system time of the door
  bool dropChecked = false;
  bool carrierLost = false;  // as the drop file has it
  std::vector<std::string> failures;
};

NodeOutcome RunNode(const CallerPlan& plan, const SoakSettings& settings);

// Kills the doors of the nodes still at work and says, a line each, where each node stood; for
// a run that has passed its own deadline.
std::vector<std::string> StopRunningNodes();

// The most doors that ran at the same time so far.
int PeakConcurrentDoors();

// The folder of a node: <work>/node<N>, drive C: of its emulated PC.
std::string NodeFolder(const SoakSettings& settings, int node);

}  // namespace soak
