// The drop files real BBSes write, as the launcher takes them: what it can use it takes, what
// it cannot it notes on standard error, and it refuses only a file that leaves it no caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/vterm_screen.h"
#include "tests/tools/launcher_fixture.h"

namespace {

using namespace launcher_testing;

using testing_support::PrintTo;

struct RealDropFile {
  std::string sample;
  std::vector<std::string> options;
  CallerAt at;
  std::vector<std::string> notes;        // each in a "lumbrack-door: note: " line on standard error
  std::string logStart;                  // the call's log line starts so
  std::vector<std::string> unsaid = {};  // what no note may say: it would tell the sysop nothing
};

std::string CaseNameOf(const RealDropFile& file) {
  std::string name = testing_support::CamelName(file.sample);
  for (const std::string& option : file.options) name += testing_support::CamelName(option);
  return name;
}

// A line of the launcher's notes that holds `note`.
bool HasNote(const std::string& errors, const std::string& note) {
  std::size_t start = 0;
  while (start < errors.size()) {
    const std::size_t end = std::min(errors.find('\n', start), errors.size());
    const std::string line = errors.substr(start, end - start);
    if (line.starts_with("lumbrack-door: note: ") && Holds(line, note)) return true;
    start = end + 1;
  }
  return false;
}

class LauncherDropFileTest : public LauncherTest,
                             public testing::WithParamInterface<RealDropFile> {};

TEST_P(LauncherDropFileTest, RunsTheDoorWithItsNotes) {
  const RealDropFile& file = GetParam();
  const std::string drop = DropFile(file.sample);
  std::vector<std::string> arguments = file.options;
  arguments.push_back(drop);
  TcpPair pair;
  const Launched run = Run({arguments, bbs.Path(), file.at}, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "Welcome aboard!")) << run.errors << run.screen;
  if (file.at != CallerAt::kNowhere) {
    testing_support::VtermScreen caller;
    caller.Feed(run.caller);
    EXPECT_TRUE(Holds(caller.Text(), "Welcome aboard!")) << caller.Text();
  }
  for (const std::string& note : file.notes) {
    EXPECT_TRUE(HasNote(run.errors, note)) << run.errors;
  }
  for (const std::string& note : file.unsaid) {
    EXPECT_FALSE(HasNote(run.errors, note)) << run.errors;
  }
  EXPECT_TRUE(CallLine(run.systemLog).starts_with(file.logStart)) << run.systemLog;
  EXPECT_TRUE(PrivateFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Samples, LauncherDropFileTest,
    testing::Values(
        // ENiGMA with io: stdio: the connection on standard input and output, which the
        // sysop's --line names, so the file's handle of -1 is no news.
        RealDropFile{"enigma-socket/DOOR32.SYS",
                     {"--line", "stdio"},
                     CallerAt::kStdinStdout,
                     {},
                     "node=4 caller=\"Ada Quill\" line=stdio end=done ",
                     {"comm handle"}},
        // More conferences than the record holds, as a BBS of many conferences writes them.
        RealDropFile{"long-conferences/DOOR.SYS",
                     {"--line", "stdio"},
                     CallerAt::kStdinStdout,
                     {"DOOR.SYS line 23 (conferences): cut to 11 characters, the room of "
                      "conferenceAccess"},
                     "node=6 caller=\"Ada Quill\" line=stdio end=done "},
        RealDropFile{"dorinfo0/DORINFO0.DEF",
                     {},
                     CallerAt::kStdinStdout,
                     {"DORINFO0.DEF names node 0, not one from 1 to 255; node 1 is taken"},
                     "node=1 caller=\"ADA QUILL\" line=stdio end=done "},
        RealDropFile{"dorinfo-letter/DORINFOa.DEF",
                     {},
                     CallerAt::kNowhere,
                     {},
                     "node=10 caller=\"TARNOC SYSOP\" line=local end=done "},
        // No time left by the file's count: the door shows its screen all the same.
        RealDropFile{"avatar-door-sys/DOOR.SYS",
                     {},
                     CallerAt::kStdinStdout,
                     {"DOOR.SYS line 15 (security level): empty; 0 is taken",
                      "DOOR.SYS line 18 (seconds left): \"-120\" is negative; 0 is taken",
                      "DOOR.SYS line 20 (graphics): Avatar (AVT) is shown as ANSI"},
                     "node=5 caller=\"Ada Quill\" line=stdio end=time-up "}),
    testing_support::ByCaseName());

// ENiGMA with io: socket names no handle; without the sysop's --line there is no caller.
TEST_F(LauncherTest, RefusesASocketWithoutAHandleOrALine) {
  const std::string drop = DropFile("enigma-socket/DOOR32.SYS");
  const Launched run = Run({{drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, kLauncherError);
  EXPECT_TRUE(Holds(run.errors, "lumbrack-door: note: DOOR32.SYS line 2 (comm handle)"))
      << run.errors;
  EXPECT_TRUE(Holds(run.errors, "gives no descriptor for the caller's line; give --line"))
      << run.errors;
  EXPECT_EQ(run.screen, "");
  EXPECT_TRUE(PrivateFolders().empty());
}

// Control bytes in what the file says reach the sysop's logs only as \xHH.
TEST_F(LauncherTest, TextFromTheDropFileReachesTheLogsAsPrintableText) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  std::string text = ReadWholeFile(drop).value();
  text.replace(text.find("Tarnoc Sysop"), 12, "Tar\x1B[2Jnoc\"");
  text.replace(text.find("\r\n255\r\n"), 7,
               "\r\n2\x07"
               "5\r\n");
  WriteWholeFile(drop, text);
  const std::string callLog = scratch / "calls.log";
  const Launched run = Run({{drop}, bbs.Path()});
  const Launched logged = Run({{"--log", callLog, drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(logged.exitCode, 0) << logged.errors;
  EXPECT_TRUE(Holds(run.errors, "\"2\\x075\" is not a number")) << run.errors;
  const std::string logFile = ReadWholeFile(callLog).value_or("");
  EXPECT_TRUE(Holds(run.systemLog, "caller=\"Tar\\x1B[2Jnoc\\x22\"")) << run.systemLog;
  EXPECT_TRUE(Holds(logFile, "caller=\"Tar\\x1B[2Jnoc\\x22\"")) << logFile;
  for (const std::string& written : {run.errors, run.systemLog, logFile}) {
    EXPECT_FALSE(Holds(written, "\x1B")) << written;
    EXPECT_FALSE(Holds(written, "\x07")) << written;
  }
}

}  // namespace
