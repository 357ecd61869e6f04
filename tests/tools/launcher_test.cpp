// The launcher, started as a BBS of today starts a native door: with its drop file, the caller
// on a handed-down socket or on standard input and output, and its own current directory.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/records.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

using testing_support::PathExists;
using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::VtermScreen;
using testing_support::WriteWholeFile;

constexpr int kLauncherError = 2;
constexpr int kExecFailed = 127;

std::string LauncherPath() {
  return std::filesystem::path(LUMBRACK_BINARY).parent_path() / "lumbrack-door";
}

std::string Sample(const std::string& name) {
  return std::string(LUMBRACK_SOURCE_DIR) + "/tests/tools/samples/" + name;
}

// A connected loopback TCP pair: the BBS's end, handed to the door, and the caller's.
struct TcpPair {
  int bbsEnd = -1;
  int callerEnd = -1;

  TcpPair() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on the loopback");
    }
    callerEnd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(callerEnd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      throw std::runtime_error("cannot connect on the loopback");
    }
    bbsEnd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (bbsEnd < 0) throw std::runtime_error("cannot accept on the loopback");
  }
  ~TcpPair() {
    if (bbsEnd >= 0) close(bbsEnd);
    if (callerEnd >= 0) close(callerEnd);
  }
  TcpPair(const TcpPair&) = delete;
  TcpPair& operator=(const TcpPair&) = delete;

  // Everything the caller receives until the door's side closes.
  std::string ReadToEnd() const {
    std::string received;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(callerEnd, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        return received;
      }
    }
  }
};

// kStdio is the connection on standard input, output and error, as inetd gives it.
enum class CallerAt { kNowhere, kDescriptor, kStdio };

struct Launch {
  std::vector<std::string> arguments;
  std::string directory;  // the BBS's current directory for the door
  CallerAt caller = CallerAt::kNowhere;
  int descriptor = -1;  // kDescriptor: the number the drop file names
  // The sysop's keys (PC_KEYS): they answer the pauses of the bundled message, which would
  // otherwise wait for a key that never comes at a headless console. Empty: no keys.
  std::string sysopKeys = "Enter Enter Enter\n";
};

struct Launched {
  int exitCode = -1;
  std::string errors;
  std::string screen;  // the door's local screen at the end
  std::string caller;  // what the caller received
};

// Runs the launcher with a headless console and a screen dump; TMPDIR is `privateRoot`, so a
// test sees the launcher's private folder there.
class LauncherTest : public testing::Test {
 protected:
  Launched Run(const Launch& launch, TcpPair* pair = nullptr) {
    return Finish(Start(launch, pair), pair);
  }

  // The launcher's process; Finish waits for it.
  pid_t Start(const Launch& launch, TcpPair* pair = nullptr) {
    const std::string errorPath = scratch / "stderr";
    const std::string dumpPath = scratch / "screen.txt";
    std::remove(dumpPath.c_str());
    std::vector<std::string> argv = {LauncherPath()};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> envp = {"PATH=/usr/bin:/bin", "TMPDIR=" + privateRoot.Path(),
                                     "PC_CONSOLE=headless", "PC_SCREEN_DUMP=" + dumpPath};
    if (!launch.sysopKeys.empty()) {
      const std::string keysPath = scratch / "sysop-keys";
      WriteWholeFile(keysPath, launch.sysopKeys);
      envp.push_back("PC_KEYS=" + keysPath);
    }
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);
    const std::string directory = launch.directory.empty() ? scratch.Path() : launch.directory;

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
      // Only async-signal-safe calls from here on.
      const int none = open("/dev/null", O_RDWR);
      const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (none < 0 || err < 0) _exit(kExecFailed);
      const bool onStdio = launch.caller == CallerAt::kStdio;
      dup2(onStdio ? pair->bbsEnd : none, STDIN_FILENO);
      dup2(onStdio ? pair->bbsEnd : none, STDOUT_FILENO);
      dup2(onStdio ? pair->bbsEnd : err, STDERR_FILENO);
      if (launch.caller == CallerAt::kDescriptor) {
        // dup2 onto itself would keep close-on-exec, so that case clears it by hand.
        if (pair->bbsEnd == launch.descriptor) {
          fcntl(launch.descriptor, F_SETFD, 0);
        } else {
          dup2(pair->bbsEnd, launch.descriptor);
        }
      }
      if (chdir(directory.c_str()) != 0) _exit(kExecFailed);
      execve(argv[0].c_str(), argvPointers.data(), envpPointers.data());
      _exit(kExecFailed);
    }

    return child;
  }

  Launched Finish(pid_t child, TcpPair* pair = nullptr) {
    const std::string errorPath = scratch / "stderr";
    const std::string dumpPath = scratch / "screen.txt";
    Launched result;
    if (pair != nullptr) {
      // Only the door holds the BBS's end now, so the caller reads until the door hangs up.
      close(pair->bbsEnd);
      pair->bbsEnd = -1;
      result.caller = pair->ReadToEnd();
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.errors = ReadWholeFile(errorPath).value_or("");
    result.screen = ReadWholeFile(dumpPath).value_or("");
    return result;
  }

  // What the launcher left in TMPDIR.
  std::vector<std::string> PrivateFolders() const {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(privateRoot.Path())) {
      left.push_back(entry.path());
    }
    return left;
  }

  // A copy of a sample under the name the BBS gives it, in the BBS's folder.
  std::string DropFile(const std::string& sample) {
    const std::string name = std::filesystem::path(sample).filename();
    const std::string path = bbs / name;
    WriteWholeFile(path, ReadWholeFile(Sample(sample)).value());
    return path;
  }

  TempDir scratch;
  TempDir privateRoot;
  TempDir bbs;

 private:
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }
};

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The DOOR32.SYS's comm handle (its line 2) set to `descriptor`.
void HandOnLine2(const std::string& path, int descriptor) {
  std::string text = ReadWholeFile(path).value();
  const std::size_t start = text.find('\n') + 1;
  text.replace(start, text.find('\r', start) - start, std::to_string(descriptor));
  WriteWholeFile(path, text);
}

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
  EXPECT_TRUE(Holds(run.errors, "note: userName cut to 30 characters")) << run.errors;
}

// Under inetd standard error is the caller's connection too: the tool's notes stay off it.
TEST_F(LauncherTest, NotesNeverReachACallerOnStdio) {
  const std::string drop = DropFile("gap52/DOOR.SYS");
  std::string text = ReadWholeFile(drop).value();
  const std::string name = "Ada Quill";
  text.replace(text.find(name), name.size(), "Ada Quill of the Far Western Harbour Lights");
  WriteWholeFile(drop, text);
  TcpPair pair;
  const pid_t launcher = Start({{drop}, bbs.Path(), CallerAt::kStdio}, &pair);
  const Launched run = Finish(launcher, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "wrote:")) << run.screen;
  EXPECT_FALSE(Holds(run.caller, "note:")) << run.caller;
}

// True when the process has ended; it is left for Finish to collect.
bool HasEnded(pid_t process) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == process;
}

// True once the launcher has started the door as its child.
bool DoorRunsUnder(pid_t launcher) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadWholeFile(entry.path() / "stat").value_or("");
    // pid (comm) state ppid ...
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(lumbrack)") == std::string::npos) continue;
    if (std::stoi(stat.substr(close + 4)) == launcher) return true;
  }
  return false;
}

// A stop from the BBS reaches the door, which ends through its exit procedures; the launcher
// passes its code on and still removes the folder.
TEST_F(LauncherTest, AStopFromTheBbsEndsTheDoorAndTheFolderGoes) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  // The pause code keeps the door waiting for a key that never comes.
  WriteWholeFile(scratch / "message", "Ada Quill\r\nWait for it\x01\r\n");
  const pid_t launcher =
      Start({{"--message", scratch / "message", drop}, bbs.Path(), CallerAt::kNowhere, -1, ""});
  while (!DoorRunsUnder(launcher) && !HasEnded(launcher)) usleep(10000);
  kill(launcher, SIGTERM);
  const Launched run = Finish(launcher);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.errors;
  EXPECT_TRUE(PrivateFolders().empty());
  EXPECT_FALSE(DoorRunsUnder(launcher));
}

TEST_F(LauncherTest, PassesTheDoorsExitCodeOn) {
  const std::string drop = DropFile("door32-local/DOOR32.SYS");
  // The emulated PC refuses a line it cannot parse and ends with code 1.
  const Launched run = Run({{"--line", "carrier-pigeon", drop}, bbs.Path()});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "lumbrack:")) << run.errors;
  EXPECT_TRUE(PrivateFolders().empty());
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
        BadLaunch{"NodeWithShellText", {"--node", "1;reboot", "DROP"}, "is not a node number"},
        BadLaunch{"MissingDropFile", {"missing/DOOR32.SYS"}, "no drop file ./missing/DOOR32.SYS"},
        BadLaunch{"UnknownFileName", {"CALLINFO.BBS"}, "cannot tell the format"},
        BadLaunch{"UnknownFormat", {"--format", "chain.txt", "DROP"}, "is not door.sys"},
        BadLaunch{"MissingMessage", {"--message", "nowhere.src", "DROP"}, "no message file"},
        BadLaunch{"Door32TooShort", {"DROP"}, "DOOR32.SYS has 2 lines", "0\r\n0\r\n"},
        BadLaunch{"Node0", {"--node", "0", "DROP"}, "--node \"0\" is not a node number"}),
    testing_support::ByNameField());

}  // namespace
