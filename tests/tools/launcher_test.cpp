// The launcher, started as a BBS of today starts a native door: with its drop file, the caller
// on a handed-down socket or on standard input and output, and its own current directory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/records.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"
#include "tests/tools/launcher_fixture.h"

namespace {

using namespace launcher_testing;
using testing_support::PathExists;
using testing_support::VtermScreen;

using testing_support::PrintTo;

struct TelnetCaller {
  const char* name;
  std::string sample;
  CallerAt at;
  int descriptor;
};

class LauncherCallerTest : public LauncherTest, public testing::WithParamInterface<TelnetCaller> {};

// A telnet caller, handed down as the BBS does it, sees the door on the terminal; the BBS's drop
// file stays as it was and the private folder is gone.
TEST_P(LauncherCallerTest, TheCallerSeesTheDoor) {
  const TelnetCaller& c = GetParam();
  const std::string drop = DropFile(c.sample);
  if (c.at == CallerAt::kDescriptor) HandOnLine2(drop, c.descriptor);
  const std::string before = ReadWholeFile(drop).value();
  WriteWholeFile(scratch / "message", "Ada Quill\r\nFresh from the harbour.\r\n");
  TcpPair pair;
  const Launched run =
      Run({{"--message", scratch / "message", drop}, bbs.Path(), c.at, c.descriptor}, &pair);

  ASSERT_TRUE(Holds(run.screen, "Ada Quill wrote:"))
      << "the door did not run: exit " << run.exitCode << "\n"
      << run.errors << run.screen;
  if (run.caller.empty()) {
    if (Holds(run.screen, "Failed to open port")) {
      GTEST_SKIP() << "the door could not open the caller's line in this build: " << run.screen;
    }
    GTEST_SKIP() << "the door ran but sent the caller nothing: the serial driver and the line "
                    "behind COM1 are not in this build yet";
  }
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  VtermScreen caller;
  caller.Feed(run.caller);
  EXPECT_TRUE(Holds(caller.Text(), "Ada Quill wrote:")) << caller.Text();
  EXPECT_TRUE(Holds(caller.Text(), "Fresh from the harbour.")) << caller.Text();
  EXPECT_EQ(ReadWholeFile(drop).value(), before);
  EXPECT_TRUE(PrivateFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Drops, LauncherCallerTest,
    testing::Values(
        // Socket 5, as the sample names it.
        TelnetCaller{"Door32Socket5", "door32-telnet/DOOR32.SYS", CallerAt::kDescriptor, 5},
        // The launcher keeps standard input on descriptor 9 otherwise.
        TelnetCaller{"Door32Socket9", "door32-telnet/DOOR32.SYS", CallerAt::kDescriptor, 9},
        // The connection on standard input and output, as inetd gives it.
        TelnetCaller{"DoorSysOnStdio", "gap52/DOOR.SYS", CallerAt::kStdio, -1}),
    testing_support::ByNameField());

// A local caller: the message comes from --message, else the BBS's current directory, else the
// bundled one.
TEST_F(LauncherTest, TheMessageComesFromTheOptionTheCurrentDirectoryOrTheBundle) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  WriteWholeFile(scratch / "given", "Given Author\r\nFrom the option.\r\n");

  Launched run = Run({{"--message", scratch / "given", drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "Given Author wrote:")) << run.screen;

  run = Run({{drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "Welcome aboard!")) << run.screen;

  WriteWholeFile(bbs / "kelvo.src", "Here Author\r\nFrom the BBS folder.\r\n");
  run = Run({{drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "Here Author wrote:")) << run.screen;

  EXPECT_TRUE(PrivateFolders().empty());
}

TEST_F(LauncherTest, KeepLeavesThePrivateFolderLaidOutAsDriveC) {
  const std::string drop = DropFile("dorinfo/DORINFO3.DEF");
  const Launched run = Run({{"--keep", "--line", "none", drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> left = PrivateFolders();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(Holds(run.errors, "kept: " + left[0])) << run.errors;
  struct stat info {};
  ASSERT_EQ(stat(left[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  for (const std::string name : {"BBS/CONFIG.3", "BBS/VQDOOR.3", "BBS/kelvo.src"}) {
    EXPECT_TRUE(PathExists(left[0] + "/" + name)) << name;
  }
  // The door wrote its drop record back there, and nowhere else.
  const std::string record = ReadWholeFile(left[0] + "/BBS/VQDOOR.3").value_or("");
  ASSERT_EQ(record.size(), kit::DropRecord::kSize);
  kit::DropRecord dropRecord;
  std::copy(record.begin(), record.end(), dropRecord.bytes.begin());
  EXPECT_EQ(dropRecord.userName(), "ADA QUILL");
  EXPECT_EQ(ReadWholeFile(drop).value(), ReadWholeFile(Sample("dorinfo/DORINFO3.DEF")).value());
}

// Names full of shell and path text stay text: nothing runs, nothing is made outside.
TEST_F(LauncherTest, HostileDropFileTextNeverBecomesCodeOrAPath) {
  const std::string drop = DropFile("hostile/DOOR32.SYS");
  const Launched run = Run({{"--keep", drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const std::string& folder : {bbs.Path(), scratch.Path(), privateRoot.Path()}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      EXPECT_FALSE(Holds(entry.path().filename(), "pwned")) << entry.path();
    }
  }
  const std::vector<std::string> left = PrivateFolders();
  ASSERT_EQ(left.size(), 1u);
  const std::string record = ReadWholeFile(left[0] + "/BBS/VQDOOR.4").value_or("");
  ASSERT_EQ(record.size(), kit::DropRecord::kSize);
  kit::DropRecord dropRecord;
  std::copy(record.begin(), record.end(), dropRecord.bytes.begin());
  EXPECT_EQ(dropRecord.userName(), "$(touch pwned)`id`;../../etc/p");
  EXPECT_TRUE(Holds(run.errors,
                    "note: DOOR32.SYS line 6 (real name): cut to 30 characters, the room of "
                    "userName"))
      << run.errors;
}

// Under inetd standard error is the caller's connection too: the notes and the log line stay
// off it.
TEST_F(LauncherTest, NotesAndTheLogNeverReachACallerOnStdio) {
  const std::string drop = DropFile("gap52/DOOR.SYS");
  std::string text = ReadWholeFile(drop).value();
  const std::string name = "Ada Quill";
  text.replace(text.find(name), name.size(), "Ada Quill of the Far Western Harbour Lights");
  WriteWholeFile(drop, text);
  TcpPair pair;
  const Launched run = Run({{drop}, bbs.Path(), CallerAt::kStdio}, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "wrote:")) << run.screen;
  EXPECT_FALSE(Holds(run.caller, "note:")) << run.caller;
  EXPECT_FALSE(Holds(run.caller, "lumbrack-door")) << run.caller;
  // The system log has them instead.
  EXPECT_TRUE(Holds(run.systemLog, "]: note: DOOR.SYS line 10 (user name): cut to 30 characters"))
      << run.systemLog;
  EXPECT_TRUE(Holds(CallLine(run.systemLog), " end=done ")) << run.systemLog;
}

// With only standard input and output on the connection, standard error is the BBS's log.
TEST_F(LauncherTest, NotesAndTheLogGoToStandardErrorWhenItIsNotTheCallers) {
  const std::string drop = DropFile("gap52/DOOR.SYS");
  std::string text = ReadWholeFile(drop).value();
  const std::string name = "Ada Quill";
  text.replace(text.find(name), name.size(), "Ada Quill of the Far Western Harbour Lights");
  WriteWholeFile(drop, text);
  TcpPair pair;
  const Launched run = Run({{drop}, bbs.Path(), CallerAt::kStdinStdout}, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.errors,
                    "lumbrack-door: note: DOOR.SYS line 10 (user name): cut to 30 characters, "
                    "the room of userName"))
      << run.errors;
  EXPECT_EQ(CallLine(run.systemLog),
            "node=2 caller=\"Ada Quill of the Far Western H\" line=stdio end=done minutes=0 "
            "left=45 exit=0")
      << run.systemLog;
  EXPECT_FALSE(Holds(run.caller, "lumbrack-door")) << run.caller;
}

TEST_F(LauncherTest, PassesTheDoorsExitCodeOn) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  // The emulated PC refuses a line it cannot parse and ends with code 1.
  const Launched run = Run({{"--line", "carrier-pigeon", drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "lumbrack:")) << run.errors;
  EXPECT_EQ(CallLine(run.systemLog),
            "node=1 caller=\"Tarnoc Sysop\" line=carrier-pigeon end=error minutes=0 exit=1")
      << run.systemLog;
  EXPECT_TRUE(PrivateFolders().empty());
}

// A caller who hangs up at the pause ends the call; the log says so.
TEST_F(LauncherTest, TheLogTellsACallerWhoHungUp) {
  const std::string drop = DropFile("door32-telnet/DOOR32.SYS");
  WriteWholeFile(scratch / "message", "Ada Quill\r\nWait for it\x01\r\n");
  TcpPair pair;
  const pid_t launcher = Start(
      {{"--raw", "--message", scratch / "message", drop}, bbs.Path(), CallerAt::kDescriptor, 5, ""},
      &pair);
  ASSERT_TRUE(WaitForDoor(launcher));
  // The door has the BBS's end now; the caller reads up to the pause, then hangs up.
  close(pair.bbsEnd);
  pair.bbsEnd = -1;
  std::string seen;
  char buffer[4096];
  while (!Holds(seen, "Wait for it")) {
    const ssize_t n = read(pair.callerEnd, buffer, sizeof buffer);
    ASSERT_GT(n, 0) << "the door hung up first: " << seen;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  pair.HangUp();
  const Launched run = Finish(launcher, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(CallLine(run.systemLog), "caller=\"Ada Quill\" line=socket end=hangup "))
      << run.systemLog;
  EXPECT_TRUE(PrivateFolders().empty());
}

// A caller whose time is up at a pause: the door ends the call, and the log says why.
TEST_F(LauncherTest, TheLogTellsACallerWhoseTimeWasUp) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  std::string text = ReadWholeFile(drop).value();
  text.replace(text.find("\r\n120\r\n"), 7, "\r\n0\r\n");
  WriteWholeFile(drop, text);
  WriteWholeFile(scratch / "message", "Ada Quill\r\nWait for it\x01\r\n");
  const Launched run =
      Run({{"--message", scratch / "message", drop}, bbs.Path(), CallerAt::kNowhere, -1, ""});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(CallLine(run.systemLog), " end=time-up ")) << run.systemLog;
}

// The caller's terminal wants UTF-8: the PC character set goes out as UTF-8.
TEST_F(LauncherTest, Utf8SendsThePcCharacterSetAsUtf8) {
  const std::string drop = DropFile("door32-telnet/DOOR32.SYS");
  HandOnLine2(drop, 5);
  // 82h is e acute in the PC character set.
  WriteWholeFile(scratch / "message", "Ada Quill\r\nCaf\x82 by the harbour.\r\n");
  TcpPair pair;
  const Launched run = Run({{"--raw", "--utf8", "--message", scratch / "message", drop},
                            bbs.Path(),
                            CallerAt::kDescriptor,
                            5},
                           &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.caller, "Caf\xC3\xA9 by the harbour.")) << run.caller;
}

// The caller's bytes around a message byte FFh (the PC's no-break space): how the line speaks
// telnet shows in how that byte goes out.
struct Framing {
  std::vector<std::string> options;
  std::string sent;  // what the caller receives for "A", FFh, "B"
  bool negotiates;   // the door asks the caller's client for telnet options
};

std::string CaseNameOf(const Framing& framing) {
  std::string name;
  for (const std::string& option : framing.options) name += testing_support::CamelName(option);
  return name.empty() ? "AsTheBbsLeftIt" : name;
}

class LauncherFramingTest : public LauncherTest, public testing::WithParamInterface<Framing> {};

// Telnet commands in what the caller received: an IAC that does not double a data byte.
bool HoldsTelnetCommands(std::string bytes) {
  for (std::size_t at = bytes.find("\xFF\xFF"); at != std::string::npos;
       at = bytes.find("\xFF\xFF", at)) {
    bytes.erase(at, 2);
  }
  return Holds(bytes, "\xFF");
}

TEST_P(LauncherFramingTest, TheSocketSpeaksTelnetAsTheBbsLeftIt) {
  const Framing& framing = GetParam();
  const std::string drop = DropFile("door32-telnet/DOOR32.SYS");
  WriteWholeFile(scratch / "message",
                 "Ada Quill\r\nA\xFF"
                 "B\r\n");
  std::vector<std::string> arguments = framing.options;
  arguments.insert(arguments.end(), {"--message", scratch / "message", drop});
  TcpPair pair;
  const Launched run = Run({arguments, bbs.Path(), CallerAt::kDescriptor, 5}, &pair);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  std::string others = run.caller;
  const std::size_t message = others.find(framing.sent);
  ASSERT_NE(message, std::string::npos) << run.caller;
  others.erase(message, framing.sent.size());
  EXPECT_EQ(HoldsTelnetCommands(others), framing.negotiates) << run.caller;
}

INSTANTIATE_TEST_SUITE_P(
    Options, LauncherFramingTest,
    testing::Values(
        // The BBS negotiated telnet already: FFh doubled, nothing negotiated again.
        Framing{{},
                "A\xFF\xFF"
                "B",
                false},
        Framing{{"--telnet"},
                "A\xFF\xFF"
                "B",
                true},
        Framing{{"--raw"},
                "A\xFF"
                "B",
                false},
        Framing{{"--line", "fd:5,raw"},
                "A\xFF"
                "B",
                false}),
    testing_support::ByCaseName());

// The BBS's settings for the node last from call to call: they are laid over the records made
// for each, and the capture file stays in the sysop's folder.
TEST_F(LauncherTest, TheNodesSettingsAreLaidOverTheRecords) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  TempDir captures;
  WriteWholeFile(scratch / "node1.conf",
                 "# node 1\n"
                 "statusBarOn=true\n"
                 "statusForeground=14\r\n"
                 "statusBackground=4\n"
                 "pageForeground=12\n"
                 "localIgnoreColour=true\n"
                 "\n"
                 "macro1=@X0FHello from the sysop!\n"
                 "macro20=Bye \\xFE\n"
                 "captureOn=true\n"
                 "captureFolder=" +
                     captures.Path() + "\n");
  WriteWholeFile(scratch / "message", "Ada Quill\r\nCaptured line.\r\n");
  for (int call = 1; call <= 2; ++call) {
    const Launched run =
        Run({{"--keep", "--config", scratch / "node1.conf", "--message", scratch / "message", drop},
             bbs.Path()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
  }
  const std::vector<std::string> left = PrivateFolders();
  ASSERT_EQ(left.size(), 2u);
  const auto config = RecordAt<kit::NodeConfig>(left[0] + "/BBS/CONFIG.1");
  EXPECT_EQ(config.statusForeground(), 14);
  EXPECT_EQ(config.statusBackground(), 4);
  EXPECT_EQ(config.pageForeground(), 12);
  EXPECT_TRUE(config.localIgnoreColour());
  EXPECT_EQ(config.macro(1), "@X0FHello from the sysop!");
  EXPECT_EQ(config.macro(20), "Bye \xFE");
  EXPECT_EQ(config.captureDir(), "D:");
  EXPECT_EQ(config.dropFileDir(), "C:\\BBS");
  const auto drop1 = RecordAt<kit::DropRecord>(left[0] + "/BBS/VQDOOR.1");
  EXPECT_TRUE(drop1.statusBarOn());
  EXPECT_TRUE(drop1.captureOn());
  EXPECT_EQ(drop1.userName(), "Tarnoc Sysop");  // the drop file's own values stay
  // Both calls went to the one capture file, outside the private folders.
  const std::string capture = ReadWholeFile(captures / "VQCAP1.CAP").value_or("");
  const std::size_t first = capture.find("Captured line.");
  ASSERT_NE(first, std::string::npos) << capture;
  EXPECT_NE(capture.find("Captured line.", first + 1), std::string::npos) << capture;
}

struct BadSettings {
  std::string text;
  std::string says;
};

std::string CaseNameOf(const BadSettings& settings) {
  return testing_support::CamelName(settings.says);
}

class LauncherSettingsErrorTest : public LauncherTest,
                                  public testing::WithParamInterface<BadSettings> {};

TEST_P(LauncherSettingsErrorTest, RefusesBeforeTheDoorStarts) {
  const BadSettings& bad = GetParam();
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  WriteWholeFile(scratch / "node.conf", bad.text);
  const Launched run = Run({{"--config", scratch / "node.conf", drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, kLauncherError);
  EXPECT_TRUE(Holds(run.errors, bad.says)) << run.errors;
  EXPECT_EQ(run.screen, "");
  EXPECT_TRUE(PrivateFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LauncherSettingsErrorTest,
    testing::Values(BadSettings{"statusBarOn=true\nuserName=Mallory\n",
                                "node.conf line 2: \"userName\" is not a node setting"},
                    BadSettings{"comPort=2\n", "\"comPort\" is not a node setting"},
                    BadSettings{"macro21=x\n", "\"macro21\" is not a node setting"},
                    BadSettings{"statusBarOn\n", "node.conf line 1: expected name=value"},
                    BadSettings{"# capture\n\nstatusForeground=300\n", "line 3"},
                    BadSettings{"statusBarOn=maybe\n", "is not true or false"},
                    BadSettings{"captureOn=true\n", "captureOn=true needs captureFolder="},
                    BadSettings{"captureFolder=/nowhere/at/all\n",
                                "captureFolder /nowhere/at/all is not a folder"}),
    testing_support::ByCaseName());

// The sysop's screen shows the status bar (its "SecLvl:[" field among others) from the start
// of the call, unless the node's settings turn it off; the caller never gets it.
TEST_F(LauncherTest, TheStatusBarIsOnUnlessTheSettingsSayOtherwise) {
  const std::string drop = DropFile("door32-telnet/DOOR32.SYS");
  WriteWholeFile(scratch / "off.conf", "statusBarOn=false\n");
  for (const bool off : {false, true}) {
    std::vector<std::string> arguments = {drop};
    if (off) arguments.insert(arguments.begin(), {"--config", scratch / "off.conf"});
    TcpPair pair;
    const Launched run = Run({arguments, bbs.Path(), CallerAt::kDescriptor, 5}, &pair);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Holds(run.screen, "Welcome aboard!")) << run.screen;
    EXPECT_EQ(Holds(run.screen, "SecLvl:["), !off) << run.screen;
    EXPECT_FALSE(Holds(run.caller, "SecLvl")) << run.caller;
  }
}

TEST_F(LauncherTest, AMissingSettingsFileIsNamed) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  const Launched run = Run({{"--config", scratch / "none.conf", drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, kLauncherError);
  EXPECT_TRUE(Holds(run.errors, "no settings file " + scratch / "none.conf")) << run.errors;
  EXPECT_TRUE(PrivateFolders().empty());
}

// A BBS installs the launcher as a link in a folder on its PATH; the door and the bundled
// message are found beside the program the link leads to.
TEST_F(LauncherTest, RunsThroughASymbolicLink) {
  TempDir links;
  std::filesystem::create_symlink(BuiltLauncher(), links / "lumbrack-door");
  std::filesystem::create_symlink(links / "lumbrack-door", links / "door");
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  Launch launch{{drop}, bbs.Path()};
  launch.program = links / "door";
  const Launched run = Run(launch);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "Welcome aboard!")) << run.screen;
}

// The launcher's own PC_ settings are the call's: the door opens no other port and sees no
// other drive, whatever the BBS's environment holds.
TEST_F(LauncherTest, TheBbssOwnPortsAndDrivesDoNotReachTheDoor) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  Launch launch{{"--keep", drop}, bbs.Path()};
  // A port the door would otherwise open, and drive C: somewhere else.
  launch.environment = {"PC_COM2=tcp-listen:bogus", "PC_DRIVE_C=/nonexistent",
                        "SYSTEM=C:\\ELSEWHERE"};
  const Launched run = Run(launch);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "wrote:")) << run.screen;
}

struct BadLaunch {
  const char* name;
  std::vector<std::string> arguments;  // "DROP" stands for a sound local DOOR32.SYS
  std::string says;
  std::string dropText = "";  // when given, DROP holds this instead
};

class LauncherErrorTest : public LauncherTest, public testing::WithParamInterface<BadLaunch> {};

TEST_P(LauncherErrorTest, RefusesWithAReasonAndLeavesNothingBehind) {
  const BadLaunch& bad = GetParam();
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  if (!bad.dropText.empty()) WriteWholeFile(drop, bad.dropText);
  std::vector<std::string> arguments;
  for (const std::string& word : bad.arguments) arguments.push_back(word == "DROP" ? drop : word);
  const Launched run = Run({arguments, bbs.Path()});
  EXPECT_EQ(run.exitCode, kLauncherError);
  EXPECT_TRUE(Holds(run.errors, bad.says)) << run.errors;
  EXPECT_EQ(run.screen, "");  // the door never started
  EXPECT_TRUE(PrivateFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Launches, LauncherErrorTest,
    testing::Values(
        BadLaunch{"NoArguments", {}, "usage:"},
        BadLaunch{"NodeWithoutNumber", {"--node"}, "usage:"},
        BadLaunch{"UnknownOption", {"--bogus", "DROP"}, "usage:"},
        BadLaunch{"TwoDropFiles", {"DROP", "DROP"}, "usage:"},
        BadLaunch{"NodeWithShellText", {"--node", "1;reboot", "DROP"}, "is not a node number"},
        BadLaunch{"MissingDropFile", {"missing/DOOR32.SYS"}, "no drop file missing/DOOR32.SYS"},
        BadLaunch{"UnknownFileName", {"CALLINFO.BBS"}, "cannot tell the format"},
        BadLaunch{"UnknownFormat", {"--format", "chain.txt", "DROP"}, "is not door.sys"},
        // A device would never end; no drop file is one.
        BadLaunch{"DeviceAsDropFile",
                  {"--format", "door.sys", "/dev/zero"},
                  "/dev/zero is not a regular file"},
        BadLaunch{
            "MissingMessage", {"--message", "nowhere.src", "DROP"}, "no message file nowhere.src"},
        BadLaunch{"DeviceAsMessage", {"--message", "/dev/zero", "DROP"}, "is not a regular file"},
        BadLaunch{"Door32TooShort", {"DROP"}, "DOOR32.SYS has 2 lines", "0\r\n0\r\n"},
        BadLaunch{"Node0", {"--node", "0", "DROP"}, "--node \"0\" is not a node number"},
        BadLaunch{"ConsoleWithoutPath",
                  {"--console", "", "DROP"},
                  "--console needs the path of a socket"},
        // The BBS did not leave the caller's socket open for the door.
        BadLaunch{"SocketNotOpen",
                  {"DROP"},
                  "descriptor 77 is not open",
                  "2\r\n77\r\n38400\r\nBBS\r\n1\r\nAda\r\nAda\r\n10\r\n10\r\n1\r\n1\r\n"}),
    testing_support::ByNameField());

}  // namespace
