#include "tools/launcher/launch_report.h"

#include <syslog.h>
#include <unistd.h>

#include "tools/printable_text.h"

namespace launcher {
namespace {

constexpr char kName[] = "lumbrack-door";

}  // namespace

LaunchReport::~LaunchReport() {
  if (systemLog_) closelog();
}

void LaunchReport::UseSystemLog() {
  if (systemLog_) return;
  openlog(kName, LOG_PID, LOG_USER);
  systemLog_ = true;
}

void LaunchReport::Note(const std::string& note) {
  Say(LOG_NOTICE, "note: " + note);
}

void LaunchReport::Error(const std::string& reason) {
  Say(LOG_ERR, reason);
}

void LaunchReport::Info(const std::string& text) {
  Say(LOG_INFO, text);
}

void LaunchReport::Say(int priority, const std::string& text) {
  const std::string printable = tools::PrintableText(text);
  if (systemLog_) {
    syslog(priority, "%s", printable.c_str());
    return;
  }
  // One write for the whole line, so that lines of nodes sharing a log do not interleave.
  const std::string line = std::string(kName) + ": " + printable + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace launcher
