// Where the launcher lies, and the door and the message bundled with it.
//
// A BBS starts the launcher by whatever name it was given, often a symbolic link in
// /usr/local/bin; the files that came with it lie beside the program itself, found through the
// kernel's own record of it with every link resolved.
#pragma once

#include <optional>
#include <string>

namespace launcher {

// The folder that holds the running program, links resolved. Throws tools::ToolError.
std::string ProgramFolder();

// The door program: "lumbrack" beside the launcher, in the build and when installed.
std::string DoorProgram(const std::string& programFolder);

// The bundled message "kelvo.src": beside the launcher in the build, in the data folder
// (share/lumbrack) when installed. Nothing when it is in neither.
std::optional<std::string> BundledMessage(const std::string& programFolder);

}  // namespace launcher
