// What the launcher tells the sysop: notes about the drop file, its reasons for refusing, and
// one line per call for the BBS's log.
//
// All of it goes to standard error, which BBSes keep in their logs, unless standard error is
// the caller's own connection (inetd hands a program the connection on all three standard
// descriptors); then it goes to the system log instead, so the caller never sees it. Text from
// outside is printed with control bytes as \xHH.
#pragma once

#include <string>

namespace launcher {

class LaunchReport {
 public:
  LaunchReport() = default;
  ~LaunchReport();
  LaunchReport(const LaunchReport&) = delete;
  LaunchReport& operator=(const LaunchReport&) = delete;

  // From now on, to the system log.
  void UseSystemLog();
  bool UsesSystemLog() const { return systemLog_; }

  void Note(const std::string& note);
  void Error(const std::string& reason);
  void Info(const std::string& text);  // a line as it stands, after "lumbrack-door: "

 private:
  void Say(int priority, const std::string& text);
  bool systemLog_ = false;
};

}  // namespace launcher
