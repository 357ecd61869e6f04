// Runs a built program (the door or the record tool) as its own process, the way a BBS or a
// sysop would, and collects what it left: exit code, output and the final local screen.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  std::vector<std::string> arguments;    // without the program name
  std::vector<std::string> environment;  // "NAME=value"; nothing else is passed on
  std::string directory;                 // the current directory; empty keeps the test's
  std::string input;                     // standard input
};

struct ProgramResult {
  int exitCode = -1;   // 128 + the signal when a signal ended it
  std::string output;  // standard output
  std::string errors;  // standard error
};

ProgramResult RunProgram(const std::string& binary, const ProgramRun& run);

struct DoorResult {
  int exitCode = -1;
  std::string screen;  // the local screen dump: UTF-8, one line per row
  std::string errors;
};

// Runs the built door headless with a screen dump, adding PC_CONSOLE and PC_SCREEN_DUMP to
// the environment.
DoorResult RunDoor(ProgramRun run);

// The record tool, with the text on its standard input.
ProgramResult RunRecordTool(const std::vector<std::string>& arguments,
                            const std::string& input = "");

}  // namespace testing_support
