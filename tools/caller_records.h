// The door's two records for a caller that another BBS's drop file describes, the node they
// belong to, and the line the emulated PC's COM1 needs for that caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/records.h"
#include "tools/drop_files.h"

namespace tools {

struct NodeRecords {
  kit::NodeConfig config;
  kit::DropRecord drop;
  std::vector<std::string> notes;  // the drop file's notes, then values that had to be cut
};

NodeRecords RecordsForCaller(const CallerInfo& caller);

// How the caller's connection speaks telnet.
enum class TelnetMode {
  kPassive,    // the BBS has negotiated already: FFh doubled out, the caller's commands taken out
  kRaw,        // no telnet at all
  kNegotiate,  // straight from a telnet client: negotiate, then frame as passive does
};

struct LineOptions {
  std::optional<TelnetMode> telnet;  // unset: passive on a handed-down socket, raw on stdio
  std::optional<std::string> line;   // a PC_COM1 value given by the sysop, used as it stands
  bool utf8 = false;                 // the caller's terminal wants UTF-8
};

inline constexpr int kLowestNode = 1;
inline constexpr int kHighestNode = 255;

// The PC_COM1 value: "none" for a local caller; "fd:N,telnet=passive" for a socket handed down
// by its descriptor (",telnet" or nothing with TelnetMode); "fd:N" for a serial line handed
// down so; "stdio" for a remote caller of a file that names only a COM port, whom a BBS on
// this system passes on standard input and output (",telnet" with kNegotiate). The sysop's
// line replaces all of these. ",utf8" is added when asked. Refused when the drop file leaves
// no way to the caller and no line is given. What is ignored goes to `notes`, and so do the
// drop file's notes about the caller's line (`lineNotes`) when the file's line is taken.
std::string LineForCaller(const CallerInfo& caller, const LineOptions& options,
                          std::vector<std::string>& notes);

// What to do when the drop file names no node from 1 to 255.
enum class MissingNode {
  kRefuse,       // the records go into a folder where other nodes' records may lie
  kTakeNodeOne,  // the records go into a folder of their own, so any number will do
};

// A --node word: 1 to 255 in decimal digits.
int ParseNodeWord(const std::string& text);

// `given` (--node) first, else the file's node. `fileName` names the file in messages.
int NodeForCaller(const CallerInfo& caller, std::optional<int> given, MissingNode missing,
                  std::string_view fileName, std::vector<std::string>& notes);

}  // namespace tools
