// The launcher's parts that a whole call shows only in part: the door's environment and the
// call's log line.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tools/launcher/call_log.h"
#include "tools/launcher/door_environment.h"

namespace {

using launcher::CallLogLine;
using launcher::CallOutcome;
using launcher::DoorEnvironment;
using launcher::DoorWorld;

bool Has(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

bool HasName(const std::vector<std::string>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return entry.starts_with(name + "="); });
}

const std::vector<std::string> kBbsEnvironment = {
    "PATH=/usr/bin",      "PC_COM1=fd:3",      "PC_COM8=tcp-listen:23", "PC_DRIVE_C=/srv",
    "PC_DRIVE_Q=/q",      "SYSTEM=C:\\BBS2",   "PC_CONSOLE=headless",   "PC_VIDEO=cga",
    "PC_COM9=not-a-port", "PC_SCREEN_DUMP=/d", "SYSTEMD_EXEC_PID=1"};

TEST(DoorEnvironmentTest, TheCallsSettingsReplaceTheBbss) {
  const std::vector<std::string> environment =
      DoorEnvironment(kBbsEnvironment, DoorWorld{"/tmp/lumbrack.x", "fd:5,telnet=passive", {}, {}});
  EXPECT_TRUE(Has(environment, "SYSTEM=C:\\BBS"));
  EXPECT_TRUE(Has(environment, "PC_DRIVE_C=/tmp/lumbrack.x"));
  EXPECT_TRUE(Has(environment, "PC_COM1=fd:5,telnet=passive"));
  for (const std::string gone : {"PC_COM1=fd:3", "PC_COM8=tcp-listen:23", "PC_DRIVE_C=/srv",
                                 "PC_DRIVE_Q=/q", "SYSTEM=C:\\BBS2"}) {
    EXPECT_FALSE(Has(environment, gone)) << gone;
  }
  EXPECT_FALSE(HasName(environment, "PC_DRIVE_D"));
  // What is not the call's passes through as it is.
  for (const std::string kept : {"PATH=/usr/bin", "PC_CONSOLE=headless", "PC_VIDEO=cga",
                                 "PC_COM9=not-a-port", "PC_SCREEN_DUMP=/d", "SYSTEMD_EXEC_PID=1"}) {
    EXPECT_TRUE(Has(environment, kept)) << kept;
  }
}

TEST(DoorEnvironmentTest, TheConsoleAndTheCaptureFolderAreTheCallsToo) {
  const std::vector<std::string> environment =
      DoorEnvironment(kBbsEnvironment,
                      DoorWorld{"/tmp/lumbrack.x", "none", "/var/log/lumbrack", "/run/sysop.sock"});
  EXPECT_TRUE(Has(environment, "PC_CONSOLE=socket:/run/sysop.sock"));
  EXPECT_FALSE(Has(environment, "PC_CONSOLE=headless"));
  EXPECT_TRUE(Has(environment, "PC_DRIVE_D=/var/log/lumbrack"));
  EXPECT_TRUE(Has(environment, "PC_COM1=none"));
}

int Exited(int code) {
  return code << 8;  // a wait status as waitpid gives it
}

CallOutcome Outcome(int waitStatus, int relayed, int seconds) {
  CallOutcome outcome;
  outcome.node = 7;
  outcome.caller = "Ada \"Q\" Quill";
  outcome.lineKind = "socket";
  outcome.end.waitStatus = waitStatus;
  outcome.end.lastRelayed = relayed;
  outcome.end.lastSent = relayed;
  outcome.end.ran = std::chrono::seconds(seconds);
  return outcome;
}

// The line after its time, which IsoTimestamp makes (below).
std::string AfterTheTime(const std::string& line) {
  return line.substr(line.find(' ') + 1);
}

TEST(CallLogTest, SaysHowTheCallEnded) {
  // Killed by a signal nobody passed on: the door's own fault.
  EXPECT_EQ(AfterTheTime(CallLogLine(Outcome(SIGSEGV, 0, 61))),
            "node=7 caller=\"Ada \\x22Q\\x22 Quill\" line=socket end=SIGSEGV minutes=2 exit=139");
  // Ended through its exit procedures on the signal the launcher passed on.
  EXPECT_EQ(AfterTheTime(CallLogLine(Outcome(Exited(128 + SIGTERM), SIGTERM, 60))),
            "node=7 caller=\"Ada \\x22Q\\x22 Quill\" line=socket end=SIGTERM minutes=1 exit=143");
  // A SIGPIPE, passed on as SIGTERM, that came before the door had its handlers and killed it.
  CallOutcome early = Outcome(SIGTERM, SIGPIPE, 0);
  early.end.lastSent = SIGTERM;
  EXPECT_EQ(AfterTheTime(CallLogLine(early)),
            "node=7 caller=\"Ada \\x22Q\\x22 Quill\" line=socket end=SIGPIPE minutes=0 exit=143");
  // The same code without a signal passed on is the door's own error.
  EXPECT_EQ(AfterTheTime(CallLogLine(Outcome(Exited(129), 0, 0))),
            "node=7 caller=\"Ada \\x22Q\\x22 Quill\" line=socket end=error minutes=0 exit=129");
  // A stop and a wake-up on the way do not make the end a signal's.
  EXPECT_EQ(AfterTheTime(CallLogLine(Outcome(Exited(2), SIGCONT, 1))),
            "node=7 caller=\"Ada \\x22Q\\x22 Quill\" line=socket end=error minutes=1 exit=2");

  CallOutcome done = Outcome(Exited(0), 0, 125);
  done.after.emplace();
  done.after->setTimeLeft(2700);
  EXPECT_EQ(
      AfterTheTime(CallLogLine(done)),
      "node=7 caller=\"Ada \\x22Q\\x22 Quill\" line=socket end=done minutes=3 left=45 exit=0");
  done.after->setCarrierLost(true);
  EXPECT_TRUE(CallLogLine(done).find(" end=hangup ") != std::string::npos);
  done.after->setCarrierLost(false);
  done.after->setTimeLeft(-30);
  EXPECT_TRUE(CallLogLine(done).find(" end=time-up ") != std::string::npos);
}

// The time zone of the test, for the time it runs.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(CallLogTest, TheTimeIsLocalWithItsOffset) {
  // 2026-12-22 12:00:00 UTC.
  const auto noon = std::chrono::system_clock::from_time_t(1797940800);
  struct Zone {
    const char* tz;
    const char* stamp;
  };
  for (const Zone& zone :
       {Zone{"UTC0", "2026-12-22T12:00:00+00:00"}, Zone{"CET-1", "2026-12-22T13:00:00+01:00"},
        Zone{"<-0330>3:30", "2026-12-22T08:30:00-03:30"}}) {
    const TimeZone here(zone.tz);
    EXPECT_EQ(launcher::IsoTimestamp(noon), zone.stamp) << zone.tz;
    CallOutcome outcome = Outcome(Exited(0), 0, 0);
    outcome.ended = noon;
    EXPECT_TRUE(CallLogLine(outcome).starts_with(std::string(zone.stamp) + " node=7 ")) << zone.tz;
  }
}

}  // namespace
