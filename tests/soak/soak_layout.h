// A node's BBS folder as the soak lays it out: C:\BBS with CONFIG.<n> and VQDOOR.<n> made by
// the record tool, every reserved byte of the drop record set to a known pattern, the message
// with the plan's pauses, and the sysop's key script.
#pragma once

#include <string>
#include <vector>

#include "tests/soak/soak_plan.h"

namespace soak {

// The text the record tool makes the drop record from.
std::string DropText(const CallerPlan& plan);
// The pattern byte a reserved drop byte gets.
unsigned char ReservedByte(int node, std::size_t offset);

// Lays out the folder (drive C:) afresh; an error text when the record tool failed or made
// something else than asked.
std::string LayOutNode(const CallerPlan& plan, const std::string& records,
                       const std::string& drive);

std::string ReadFile(const std::string& path);

// Runs a program to its end with stdin from `input` (a file, or empty for /dev/null) and its
// output into `output`; the exit code, or -1 when it could not run.
int RunToEnd(const std::vector<std::string>& command, const std::string& input,
             const std::string& output);

}  // namespace soak
