// The drop files that BBSes of today write for a door, read into what the door's records
// need: DOOR.SYS (the 52-line form and its shorter forms), DOOR32.SYS and DORINFO1.DEF.
//
// Every value is taken as plain data: names and places become record strings, never paths.
// The readers are lenient, as the files BBSes write are: a value the door cannot use (a
// number that is not one, an emulation nobody knows) gives a sound default and a note with
// the file's line number. Only a file with too few lines to be of its kind is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class DropFormat { kDoorSys, kDoor32Sys, kDorinfo };

// "door.sys", "door32.sys" or "dorinfo".
std::optional<DropFormat> DropFormatFromWord(std::string_view word);

// Where the values that may not fit the door's records came from, for the notes that say so:
// "DOOR.SYS line 23 (conferences)".
struct ValueSources {
  std::string name;
  std::string secondLine;
  std::string conferences;
  std::string securityLevel;
};

enum class CallerLine {
  kLocal,    // the caller sits at the BBS's own console
  kSerial,   // a serial line or modem
  kSocket,   // a telnet socket handed down by its descriptor (DOOR32.SYS)
  kUnknown,  // the file does not say in a way that can be read; only --line can tell
};

struct CallerInfo {
  CallerLine line = CallerLine::kLocal;
  int handle = -1;          // DOOR32.SYS: the descriptor of the caller's line; -1 for none
  std::optional<int> node;  // when the file names one (maybe 0 or past 255: not a door's)
  std::string name;         // as the BBS knows the caller
  std::string secondLine;   // where the caller is from, or the caller's handle
  std::int64_t securityLevel = 0;
  std::int64_t secondsLeft = 0;
  bool ansi = false;
  std::int64_t baudRate = 0;  // 0 when the file gives none
  std::string conferences;    // DOOR.SYS only
  std::int64_t uploads = 0;   // DOOR.SYS only, counts and kilobytes
  std::int64_t downloads = 0;
  std::int64_t uploadKilobytes = 0;
  std::int64_t downloadKilobytes = 0;
  std::vector<std::string> notes;  // what could not be used, and what was taken instead
  // Notes about how the caller is connected (the comm type and handle, the COM port): they
  // matter only when the file's own line is taken, not when the sysop gives the line.
  std::vector<std::string> lineNotes;
  ValueSources sources;
};

// The file in `format`; `fileName` is where it was read from.
CallerInfo ParseDropFile(DropFormat format, std::string_view text, std::string_view fileName);

CallerInfo ParseDoorSys(std::string_view text);
CallerInfo ParseDoor32Sys(std::string_view text);
// DORINFOn.DEF names the node in its file name (DORINFO3.DEF: node 3; a letter counts from
// 10, so DORINFOA.DEF is node 10 and DORINFOZ.DEF node 35), when it does.
CallerInfo ParseDorinfo(std::string_view text, std::string_view fileName);

}  // namespace tools
