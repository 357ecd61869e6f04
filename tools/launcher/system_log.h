// The system log, reached on its own socket rather than through the C library's syslog(),
// which drops a line without a word when nothing listens: here a line the log does not take
// is known, and goes elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

// Where the system log listens, unless LUMBRACK_SYSLOG_SOCKET names another socket (a
// container's, a test's stand-in).
inline constexpr char kSystemLogSocket[] = "/dev/log";
inline constexpr char kSystemLogSocketVariable[] = "LUMBRACK_SYSLOG_SOCKET";

class SystemLog {
 public:
  // The socket that LUMBRACK_SYSLOG_SOCKET names, else /dev/log.
  SystemLog();
  explicit SystemLog(std::string socketPath);
  ~SystemLog();
  SystemLog(const SystemLog&) = delete;
  SystemLog& operator=(const SystemLog&) = delete;

  // Sends one line (facility user, tag lumbrack-door, the process's id) with the priority of
  // <syslog.h>; never waits for a log that is slow to read. False when the log did not take
  // it; Failure() then says why.
  bool Send(int priority, std::string_view text);
  const std::string& Failure() const { return failure_; }
  const std::string& SocketPath() const { return socketPath_; }

 private:
  bool Connect();
  bool Fail(const std::string& what);

  std::string socketPath_;
  int socket_ = -1;
  bool stream_ = false;  // a log on a stream socket takes each message ended by a NUL
  std::string failure_;
};

}  // namespace launcher
