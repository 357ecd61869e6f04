// What the launcher tells the sysop: notes about the drop file, its reasons for refusing, and
// the call's line for the log.
//
// The notes and the reasons go to standard error, which BBSes keep in their logs, unless
// standard error is the caller's own connection (inetd hands a program the connection on all
// three standard descriptors); then they go to the system log, so the caller never sees them.
//
// The call's line goes to the call log the sysop names (--log, log=); without one, or when it
// cannot take the line, to the system log; when that cannot be reached, to standard error,
// unless that is the caller's connection, and then to the user's own log in the state folder
// ($XDG_STATE_HOME/lumbrack/calls.log). A note says where it went instead whenever it could.
//
// Text from outside is printed with control bytes as \xHH.
#pragma once

#include <string>

#include "tools/launcher/system_log.h"

namespace launcher {

class LaunchReport {
 public:
  LaunchReport() = default;
  LaunchReport(const LaunchReport&) = delete;
  LaunchReport& operator=(const LaunchReport&) = delete;

  // Standard error is the caller's connection: nothing goes there from now on.
  void KeepOffStandardError() { offStandardError_ = true; }

  void Note(const std::string& note);
  void Error(const std::string& reason);
  void Info(const std::string& text);  // a line as it stands, after "lumbrack-door: "

  // The call's line; `logFile` the sysop's call log, empty for none.
  void CallLine(const std::string& line, const std::string& logFile);

 private:
  void Say(int priority, const std::string& text);
  void ToStandardError(const std::string& printable);
  // The last place a line can go: nobody is left to tell when it fails too.
  void ToStateFolderLog(const std::string& printable);
  // The same for a note, which has no time of its own in it.
  void NoteToStateFolderLog(const std::string& printable);

  SystemLog systemLog_;
  bool offStandardError_ = false;
};

}  // namespace launcher
