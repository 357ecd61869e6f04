// The record tool's commands. Each takes the words after the command's name, does its work
// and returns the exit code; a ToolError or RecordTextError ends it with a message instead.
#pragma once

#include <string>
#include <vector>

namespace tools {

using Words = std::vector<std::string>;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFaults = 1;  // check found something wrong
inline constexpr int kExitError = 2;   // the command could not be carried out

inline constexpr char kUsage[] =
    "usage: lumbrack-records make config|drop FILE [--from OLD] < fields.txt\n"
    "       lumbrack-records dump config|drop FILE\n"
    "       lumbrack-records create config|drop FILE [field=value ...]\n"
    "       lumbrack-records edit FILE [--kind config|drop] field=value ...\n"
    "       lumbrack-records check FILE [--kind config|drop|message]\n"
    "       lumbrack-records convert door.sys|door32.sys|dorinfo FILE [--node N] --out DIR\n"
    "                                [--telnet | --raw] [--line VALUE] [--utf8]\n"
    "       lumbrack-records --help | --version";

int RunMake(const Words& words);
int RunDump(const Words& words);
int RunCreate(const Words& words);
int RunEdit(const Words& words);
int RunCheck(const Words& words);
int RunConvert(const Words& words);

}  // namespace tools
