/*
 * Routes the launcher's messages, each passed through tools::PrintableText first. Note, Error and
 * Info share Say, which writes to standard error or, once that is kept off, to the system log.
 * CallLine has an order of its own: the sysop's log file, then the system log, then standard
 * error. In both, the state folder log is the last resort.
 */
#include "tools/launcher/launch_report.h"

#include <syslog.h>
#include <unistd.h>

#include <chrono>

#include "tools/launcher/call_log.h"
#include "tools/launcher/log_file.h"
#include "tools/printable_text.h"

namespace launcher {
namespace {

constexpr char kName[] = "lumbrack-door";

}  // namespace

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
  if (!offStandardError_) {
    ToStandardError(printable);
  } else if (!systemLog_.Send(priority, printable)) {
    NoteToStateFolderLog(printable);
  }
}

void LaunchReport::CallLine(const std::string& line, const std::string& logFile) {
  const std::string printable = tools::PrintableText(line);
  if (!logFile.empty()) {
    const std::string failure = AppendLine(logFile, printable);
    // An empty string from AppendLine means the line was taken; otherwise the text is the reason,
    // and the line goes on to the next place.
    if (failure.empty()) return;
    Note("the call log cannot take the call's line: " + failure);
  }
  if (systemLog_.Send(LOG_INFO, printable)) return;
  if (!offStandardError_) {
    Note("the system log cannot be reached (" + systemLog_.Failure() +
         "); the call's line follows");
    ToStandardError(printable);
    return;
  }
  // Note would try the system log again, which has just failed, so this writes directly and adds
  // "note: " by hand. The call's line begins with its own time and goes in without a second one.
  NoteToStateFolderLog("note: the system log cannot be reached (" + systemLog_.Failure() +
                       "); the call's line follows");
  ToStateFolderLog(printable);
}

void LaunchReport::ToStandardError(const std::string& printable) {
  // One write for the whole line, so that lines of nodes sharing a log do not interleave.
  const std::string line = std::string(kName) + ": " + printable + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

void LaunchReport::ToStateFolderLog(const std::string& printable) {
  AppendToStateFolderLog(printable);
}

void LaunchReport::NoteToStateFolderLog(const std::string& printable) {
  ToStateFolderLog(IsoTimestamp(std::chrono::system_clock::now()) + " " + kName + ": " + printable);
}

}  // namespace launcher
