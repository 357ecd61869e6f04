// Running the launcher as a BBS of today starts a native door: with its drop file, the caller
// on a handed-down socket or on standard input and output, and its own current directory.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/records.h"
#include "tests/support/temp_dir.h"

namespace launcher_testing {

using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

inline constexpr int kLauncherError = 2;
inline constexpr int kExecFailed = 127;

// The launcher of the build, beside the door.
inline std::string BuiltLauncher() {
  return std::filesystem::path(LUMBRACK_BINARY).parent_path() / "lumbrack-door";
}

inline std::string Sample(const std::string& name) {
  return std::string(LUMBRACK_SOURCE_DIR) + "/tests/tools/samples/" + name;
}

inline bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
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

  // The caller hangs up.
  void HangUp() {
    close(callerEnd);
    callerEnd = -1;
  }
};

// A stand-in for the system log: a datagram socket where the launcher's lines land as they
// would on /dev/log, for the launcher that LUMBRACK_SYSLOG_SOCKET points to it.
class SystemLogStandIn {
 public:
  explicit SystemLogStandIn(std::string path) : path_(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("too long: " + path_);
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot bind a system log at " + path_);
    }
  }
  ~SystemLogStandIn() { close(socket_); }
  SystemLogStandIn(const SystemLogStandIn&) = delete;
  SystemLogStandIn& operator=(const SystemLogStandIn&) = delete;

  const std::string& Path() const { return path_; }

  // The messages received since the last look, one a line, as the log got them:
  // "<14>Dec 22 12:00:00 lumbrack-door[123]: text".
  std::string Received() const {
    std::string received;
    char message[65536];
    for (;;) {
      const ssize_t n = recv(socket_, message, sizeof message, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return received;
      received.append(message, static_cast<std::size_t>(n));
      received += '\n';
    }
  }

 private:
  std::string path_;
  int socket_ = -1;
};

// The call's line in what the launcher wrote (standard error, a log, the system log), from its
// node on: the time before it is the call's own. Empty when there is none.
inline std::string CallLine(const std::string& written) {
  const std::size_t node = written.find(" node=");
  if (node == std::string::npos) return "";
  return written.substr(node + 1, written.find('\n', node) - node - 1);
}

enum class CallerAt {
  kNowhere,
  kDescriptor,   // the socket on the descriptor the drop file names
  kStdio,        // the connection on standard input, output and error, as inetd gives it
  kStdinStdout,  // the connection on standard input and output, standard error to the log
};

struct Launch {
  std::vector<std::string> arguments;
  std::string directory;  // the BBS's current directory for the door
  CallerAt caller = CallerAt::kNowhere;
  int descriptor = -1;  // kDescriptor: the number the drop file names
  // The sysop's keys (PC_KEYS): they answer the pauses of the bundled message, which would
  // otherwise wait for a key that never comes at a headless console. Empty: no keys.
  std::string sysopKeys = "Enter Enter Enter\n";
  std::string program = BuiltLauncher();
  std::vector<std::string> environment = {};  // besides the fixture's own
  std::vector<int> ignoredSignals = {};       // ignored when the launcher starts, as a BBS may
  // The launcher in a session of its own, as a BBS running as a daemon starts it: its process
  // group is orphaned, and the kernel drops the terminal's stop signals sent to it.
  bool ownSession = false;
  // The system log the launcher reaches: the fixture's stand-in, or none at all.
  bool systemLogUp = true;
};

struct Launched {
  int exitCode = -1;
  std::string errors;
  std::string screen;     // the door's local screen at the end
  std::string caller;     // what the caller received
  std::string systemLog;  // what the system log received
};

// A process's /proc/PID/stat, empty once it is gone: a process can end while it is read.
inline std::string ProcessStat(const std::filesystem::path& stat) {
  try {
    return ReadWholeFile(stat).value_or("");
  } catch (const std::exception&) {
    return "";
  }
}

// The process of a lumbrack door whose parent is `launcher`, once there is one.
inline std::optional<pid_t> DoorUnder(pid_t launcher) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string stat = ProcessStat(entry.path() / "stat");
    // pid (comm) state ppid ...
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(lumbrack)") == std::string::npos) continue;
    if (std::stoi(stat.substr(close + 4)) == launcher) return std::stoi(stat);
  }
  return std::nullopt;
}

// The state letter of a process (R, S, T, Z, ...); nothing once it is gone.
inline std::optional<char> ProcessState(pid_t process) {
  const std::string stat = ProcessStat("/proc/" + std::to_string(process) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  return stat[close + 2];
}

// True when the process has ended; it is left for Finish to collect.
inline bool HasEnded(pid_t process) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == process;
}

// The door the launcher runs, once it runs; nothing when the launcher ended before.
inline std::optional<pid_t> WaitForDoor(pid_t launcher) {
  for (;;) {
    if (auto door = DoorUnder(launcher)) return door;
    if (HasEnded(launcher)) return std::nullopt;
    usleep(10000);
  }
}

// True when `door` (a lumbrack door once started by the launcher) has ended: no such process,
// the number now names another one, or it waits only to be reaped.
inline bool DoorIsGone(pid_t door) {
  const std::string stat = ProcessStat("/proc/" + std::to_string(door) + "/stat");
  if (stat.empty() || stat.find("(lumbrack)") == std::string::npos) return true;
  const std::optional<char> state = ProcessState(door);
  return !state || *state == 'Z' || *state == 'X';
}

// The DOOR32.SYS's comm handle (its line 2) set to `descriptor`.
inline void HandOnLine2(const std::string& path, int descriptor) {
  std::string text = ReadWholeFile(path).value();
  const std::size_t start = text.find('\n') + 1;
  text.replace(start, text.find('\r', start) - start, std::to_string(descriptor));
  WriteWholeFile(path, text);
}

// Reads a record the launcher kept.
template <class Record>
Record RecordAt(const std::string& path) {
  const std::string bytes = ReadWholeFile(path).value_or("");
  EXPECT_EQ(bytes.size(), Record::kSize) << path;
  Record record;
  std::copy_n(bytes.begin(), std::min(bytes.size(), Record::kSize), record.bytes.begin());
  return record;
}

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
    std::vector<std::string> argv = {launch.program};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> envp = {
        "PATH=/usr/bin:/bin",
        "TMPDIR=" + privateRoot.Path(),
        "HOME=" + scratch / "home",
        "PC_CONSOLE=headless",
        "PC_SCREEN_DUMP=" + dumpPath,
        "LUMBRACK_SYSLOG_SOCKET=" + (launch.systemLogUp ? systemLog.Path() : scratch / "no-log")};
    envp.insert(envp.end(), launch.environment.begin(), launch.environment.end());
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
      // Only async-signal-safe calls from here on. The launcher starts as a careful BBS
      // starts a door: every signal at its default and none blocked, and no core files.
      for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigaction(signal, &action, nullptr);
      }
      for (int signal : launch.ignoredSignals) {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigaction(signal, &action, nullptr);
      }
      if (launch.ownSession) setsid();
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);

      const int null = open("/dev/null", O_RDWR);
      const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (null < 0 || err < 0) _exit(kExecFailed);
      const bool onStdio =
          launch.caller == CallerAt::kStdio || launch.caller == CallerAt::kStdinStdout;
      dup2(onStdio ? pair->bbsEnd : null, STDIN_FILENO);
      dup2(onStdio ? pair->bbsEnd : null, STDOUT_FILENO);
      dup2(launch.caller == CallerAt::kStdio ? pair->bbsEnd : err, STDERR_FILENO);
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
      if (pair->bbsEnd >= 0) close(pair->bbsEnd);
      pair->bbsEnd = -1;
      if (pair->callerEnd >= 0) result.caller = pair->ReadToEnd();
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.errors = ReadWholeFile(errorPath).value_or("");
    result.screen = ReadWholeFile(dumpPath).value_or("");
    result.systemLog = systemLog.Received();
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
  SystemLogStandIn systemLog{scratch / "syslog"};

 private:
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }
};

}  // namespace launcher_testing
