#include "tools/launcher/call_log.h"

#include <sys/wait.h>

#include <cstring>
#include <ctime>

namespace launcher {
namespace {

constexpr int kSignalExitBase = 128;
constexpr long long kSecondsPerMinute = 60;

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : "signal " + std::to_string(signal);
}

// The caller's name in double quotes; a quote in it is written \x22, so the field still ends
// at the first quote after its start.
std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\\x22") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string HowTheCallEnded(const CallOutcome& outcome) {
  const int status = outcome.end.waitStatus;
  // The door ends on SIGTERM and SIGHUP through its exit procedures, with 128 plus the signal,
  // or by the signal itself when it came before the door had started. Either way the call
  // ended on what the BBS sent (SIGPIPE, which the door is sent as SIGTERM).
  const bool byRelayed =
      outcome.end.lastRelayed != 0 &&
      (WIFSIGNALED(status) ? WTERMSIG(status) == outcome.end.lastSent
                           : WEXITSTATUS(status) == kSignalExitBase + outcome.end.lastSent);
  if (byRelayed) return SignalName(outcome.end.lastRelayed);
  if (WIFSIGNALED(status)) return SignalName(WTERMSIG(status));
  const int code = WEXITSTATUS(status);
  if (code != 0) return "error";
  if (outcome.after && outcome.after->carrierLost()) return "hangup";
  if (outcome.after && outcome.after->timeLeft() <= 0) return "time-up";
  return "done";
}

std::string CallLogLine(const CallOutcome& outcome) {
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(outcome.end.ran).count();
  const long long minutes = (seconds + kSecondsPerMinute - 1) / kSecondsPerMinute;
  std::string line = IsoTimestamp(outcome.ended) + " node=" + std::to_string(outcome.node) +
                     " caller=" + Quoted(outcome.caller) + " line=" + outcome.lineKind +
                     " end=" + HowTheCallEnded(outcome) + " minutes=" + std::to_string(minutes);
  if (outcome.after) line += " left=" + std::to_string(outcome.after->timeLeft() / 60);
  return line + " exit=" + std::to_string(ExitCodeOf(outcome.end.waitStatus));
}

std::string IsoTimestamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return "?";
  char stamp[40];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string text(stamp, length);
  // %z gives +0100; ISO 8601's extended form, as the date and time have it, is +01:00.
  if (text.size() > 2) text.insert(text.size() - 2, ":");
  return text;
}

}  // namespace launcher
