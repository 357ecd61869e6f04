// The caller's line as the launcher gives it to the door: a PC_COM1 value ("fd:5,telnet",
// "stdio", "tcp:host:23", "none", ...).
#pragma once

#include <optional>
#include <string>

namespace launcher {

// The value's kind, in lower case: "fd", "stdio", "tcp", ...
std::string LineKind(const std::string& line);

// The descriptor of an "fd:N" line.
std::optional<int> LineDescriptor(const std::string& line);

// The kind for the call's log: "local" (none), "socket" or "serial" (a descriptor handed down,
// as it is; "tty:" is serial too), or the value's kind ("stdio", "tcp", "tcp-listen").
std::string LineKindForLog(const std::string& line);

}  // namespace launcher
