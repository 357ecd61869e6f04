// The door's process: started in the private folder with its own environment, watched until
// it ends, with every signal on the way passed on to it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tools/launcher/signal_relay.h"

namespace launcher {

struct DoorStart {
  std::string program;
  std::vector<std::string> arguments;    // after the program's name
  std::vector<std::string> environment;  // "NAME=value", the whole environment
  std::string directory;
};

struct DoorEnd {
  int waitStatus = 0;
  int lastRelayed = 0;  // the last signal passed on to the door, 0 for none
  int lastSent = 0;     // what the door was sent for it
  std::chrono::steady_clock::duration ran{};
};

// Runs the door to its end. Should the launcher itself be killed (SIGKILL, which no program
// can catch), the door is sent SIGHUP, as for a hang-up. Throws tools::ToolError when the
// door cannot be started.
DoorEnd RunDoor(const DoorStart& start, SignalRelay& relay);

// The exit code a shell would give for the wait status: the code, or 128 plus the signal.
int ExitCodeOf(int waitStatus);

}  // namespace launcher
