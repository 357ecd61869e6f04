// The door's two records for a caller that another BBS's drop file describes, and the line
// the emulated PC's COM1 needs for that caller.
#pragma once

#include <string>
#include <vector>

#include "kit/records.h"
#include "tools/drop_files.h"

namespace tools {

struct NodeRecords {
  kit::NodeConfig config;
  kit::DropRecord drop;
  // The PC_COM1 value: "none" for a local caller, "fd:N" for a handed-down descriptor,
  // "stdio" for a remote caller of a file that names only a COM port, whom a BBS on this
  // system passes on standard input and output. ",telnet" is added to a socket or stdio line
  // when asked.
  std::string line;
  std::vector<std::string> notes;  // values that had to be cut or capped, for the sysop
};

struct ConvertOptions {
  bool telnet = false;  // the caller's connection still needs telnet negotiation
};

NodeRecords RecordsForCaller(const CallerInfo& caller, const ConvertOptions& options);

}  // namespace tools
