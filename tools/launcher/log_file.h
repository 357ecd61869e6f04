// Lines appended to log files: the call log the sysop names, and the user's own one in the
// state folder for when neither the system log nor standard error can take a line.
#pragma once

#include <string>

namespace launcher {

// Appends the line and a newline to the file, made with mode 640 when it is not there, in one
// write: the file is opened with O_APPEND, so the lines of many nodes that share it never
// interleave. Never waits (a FIFO nobody reads takes nothing). Returns why it failed; empty
// when it did not.
std::string AppendLine(const std::string& path, const std::string& line);

// $XDG_STATE_HOME/lumbrack/calls.log, or ~/.local/state/lumbrack/calls.log when
// XDG_STATE_HOME is not set to an absolute path (the XDG base directories' rule); empty when
// the user has no home.
std::string StateFolderLog();

// AppendLine to StateFolderLog(), its folders made (mode 700) when they are not there.
std::string AppendToStateFolderLog(const std::string& line);

}  // namespace launcher
