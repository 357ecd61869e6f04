// The call's line, as a sysop finds it: in the call log the node's settings name, shared by
// every node; else in the system log; and when that cannot be reached, on standard error or,
// when standard error is the caller's own connection, in the user's state folder. Never lost
// without a word, and never shown to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/tools/launcher_fixture.h"

namespace {

using namespace launcher_testing;
using testing_support::PrintTo;

// The lines of a file, without their newlines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// True when the text starts in the shape given: 9 a digit, _ a digit or a blank, A an upper-
// and a a lower-case letter, + a sign, anything else itself.
bool StartsInTheShape(std::string_view text, std::string_view shape) {
  if (text.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    const bool fits = shape[i] == '9'   ? digit
                      : shape[i] == '_' ? digit || c == ' '
                      : shape[i] == 'A' ? c >= 'A' && c <= 'Z'
                      : shape[i] == 'a' ? c >= 'a' && c <= 'z'
                      : shape[i] == '+' ? c == '+' || c == '-'
                                        : c == shape[i];
    if (!fits) return false;
  }
  return true;
}

constexpr char kTimeShape[] = "9999-99-99T99:99:99+99:99 ";

// A whole call line of the local sample's caller, from its time to its exit code.
bool IsCallLine(const std::string& line, int node) {
  return StartsInTheShape(line, kTimeShape) &&
         line.ends_with(" node=" + std::to_string(node) +
                        " caller=\"Tarnoc Sysop\" line=local end=done minutes=0 left=120 exit=0");
}

// A system log message as the C library's syslog() makes it, facility user and priority info:
// "<14>Dec 22 14:03:51 lumbrack-door[123]: " and the call's line.
bool IsSystemLogCallLine(const std::string& message) {
  constexpr std::string_view kStart = "<14>Aaa _9 99:99:99 lumbrack-door[";
  if (!StartsInTheShape(message, kStart)) return false;
  const std::size_t text = message.find("]: ", kStart.size());
  return text != std::string::npos &&
         message.find_first_not_of("0123456789", kStart.size()) == text &&
         StartsInTheShape(std::string_view(message).substr(text + 3), kTimeShape) &&
         Holds(message, " node=");
}

class LauncherLogTest : public LauncherTest {
 protected:
  std::string LocalDrop() { return DropFile("door32-local/DOOR32.SYS"); }
};

// --log and log= in the node's settings append a line per call; --log wins over log=.
TEST_F(LauncherLogTest, TheCallLogGainsALinePerCall) {
  const std::string drop = LocalDrop();
  const std::string callLog = scratch / "calls.log";
  WriteWholeFile(scratch / "node.conf", "statusBarOn=true\nlog=" + callLog + "\n");
  WriteWholeFile(scratch / "other.conf", "log=" + scratch / "other.log" + "\n");
  const std::vector<std::vector<std::string>> calls = {
      {"--log", callLog, drop},
      {"--config", scratch / "node.conf", drop},
      {"--config", scratch / "other.conf", "--log", callLog, drop}};
  for (const std::vector<std::string>& arguments : calls) {
    const Launched run = Run({arguments, bbs.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(CallLine(run.errors), "") << run.errors;
    EXPECT_EQ(CallLine(run.systemLog), "") << run.systemLog;
  }
  const std::vector<std::string> lines = Lines(ReadWholeFile(callLog).value_or(""));
  ASSERT_EQ(lines.size(), calls.size());
  for (const std::string& line : lines) EXPECT_TRUE(IsCallLine(line, 1)) << line;
  EXPECT_FALSE(testing_support::PathExists(scratch / "other.log"));
}

// Nodes that end their calls at the same moment each add their own whole line.
TEST_F(LauncherLogTest, NodesShareTheCallLog) {
  const std::string drop = LocalDrop();
  const std::string callLog = scratch / "calls.log";
  WriteWholeFile(scratch / "message", "Ada Quill\r\nNo pause in this one.\r\n");
  constexpr int kNodes = 4;
  std::vector<pid_t> launchers;
  for (int node = 1; node <= kNodes; ++node) {
    Launch launch{
        {"--node", std::to_string(node), "--message", scratch / "message", "--log", callLog, drop},
        bbs.Path()};
    launch.sysopKeys = "";
    launchers.push_back(Start(launch));
  }
  for (const pid_t launcher : launchers) EXPECT_EQ(Finish(launcher).exitCode, 0);
  const std::vector<std::string> lines = Lines(ReadWholeFile(callLog).value_or(""));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kNodes));
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return IsCallLine(line, node); }),
              1)
        << "node " << node;
  }
}

enum class LineGoesTo { kSystemLog, kStandardError, kStateFolder };

struct LogWay {
  const char* name;
  CallerAt caller;
  bool systemLogUp;
  std::vector<std::string> options;      // "SCRATCH/" stands for the test's scratch folder
  std::vector<std::string> environment;  // the same
  LineGoesTo goesTo;
  std::string stateLog;  // kStateFolder: the file, in the scratch folder
  std::string note;      // what is said of it, in one of the three; SCRATCH/ as above
};

class LauncherLogWayTest : public LauncherTest, public testing::WithParamInterface<LogWay> {
 protected:
  std::vector<std::string> InScratch(const std::vector<std::string>& words) const {
    std::vector<std::string> done;
    for (std::string word : words) {
      if (const std::size_t at = word.find("SCRATCH/"); at != std::string::npos) {
        word.replace(at, 8, scratch.Path() + "/");
      }
      done.push_back(word);
    }
    return done;
  }
};

TEST_P(LauncherLogWayTest, TheLineGoesWhereItCanAndSaysWhy) {
  const LogWay& way = GetParam();
  // A DOOR.SYS caller on standard input and output, as inetd or a BBS's standard I/O gives it;
  // standard error is the caller's connection too with kStdio.
  const std::string drop = DropFile("gap52/DOOR.SYS");
  std::vector<std::string> arguments = InScratch(way.options);
  arguments.push_back(drop);
  Launch launch{arguments, bbs.Path(), way.caller};
  launch.systemLogUp = way.systemLogUp;
  launch.environment = InScratch(way.environment);
  TcpPair pair;
  const Launched run = Run(launch, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;

  const std::string expected =
      "node=2 caller=\"Ada Quill\" line=stdio end=done minutes=0 left=45 exit=0";
  const std::string stateLog =
      way.stateLog.empty() ? "" : ReadWholeFile(scratch / way.stateLog).value_or("");
  switch (way.goesTo) {
    case LineGoesTo::kSystemLog:
      EXPECT_EQ(CallLine(run.systemLog), expected) << run.systemLog;
      // Facility user, priority info, the launcher's tag and process.
      {
        const std::vector<std::string> messages = Lines(run.systemLog);
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), IsSystemLogCallLine))
            << run.systemLog;
      }
      EXPECT_EQ(CallLine(run.errors), "") << run.errors;
      break;
    case LineGoesTo::kStandardError:
      EXPECT_EQ(CallLine(run.errors), expected) << run.errors;
      EXPECT_TRUE(Holds(run.errors, "lumbrack-door: 20")) << run.errors;
      break;
    case LineGoesTo::kStateFolder:
      EXPECT_EQ(CallLine(stateLog), expected) << stateLog;
      break;
  }
  const std::string said = run.errors + run.systemLog + stateLog;
  EXPECT_TRUE(Holds(said, InScratch({way.note})[0])) << said;
  EXPECT_FALSE(Holds(run.caller, "lumbrack-door")) << run.caller;
  EXPECT_FALSE(Holds(run.caller, "node=")) << run.caller;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LauncherLogWayTest,
    testing::Values(
        LogWay{"NoLogTheSystemLog",
               CallerAt::kStdinStdout,
               true,
               {},
               {},
               LineGoesTo::kSystemLog,
               "",
               ""},
        LogWay{"NoSystemLogStandardError",
               CallerAt::kStdinStdout,
               false,
               {},
               {},
               LineGoesTo::kStandardError,
               "",
               "lumbrack-door: note: the system log cannot be reached (SCRATCH/no-log: cannot "
               "connect: "
               "No such file or directory); the call's line follows"},
        // Standard error is the caller's: the user's state folder, as XDG_STATE_HOME names it
        // or else as the home has it.
        LogWay{"NoSystemLogStateHome",
               CallerAt::kStdio,
               false,
               {},
               {"XDG_STATE_HOME=SCRATCH/state"},
               LineGoesTo::kStateFolder,
               "state/lumbrack/calls.log",
               "lumbrack-door: note: the system log cannot be reached"},
        LogWay{"NoSystemLogHome",
               CallerAt::kStdio,
               false,
               {},
               {},
               LineGoesTo::kStateFolder,
               "home/.local/state/lumbrack/calls.log",
               "lumbrack-door: note: the system log cannot be reached"},
        // A call log that cannot be written says so, and the system log takes the line.
        LogWay{"CallLogInAMissingFolder",
               CallerAt::kStdinStdout,
               true,
               {"--log", "SCRATCH/nowhere/calls.log"},
               {},
               LineGoesTo::kSystemLog,
               "",
               "lumbrack-door: note: the call log cannot take the call's line: cannot open "
               "SCRATCH/nowhere/calls.log: No such file or directory"},
        // Then with standard error the caller's, the note goes to the system log too.
        LogWay{"CallLogInAMissingFolderOnStdio",
               CallerAt::kStdio,
               true,
               {"--log", "SCRATCH/nowhere/calls.log"},
               {},
               LineGoesTo::kSystemLog,
               "",
               "]: note: the call log cannot take the call's line: cannot open"}),
    testing_support::ByNameField());

}  // namespace
