// The built door started in the background, as a BBS starts it for a caller on a line, so that a
// test or a benchmark can be the caller (and the sysop, through a key pipe) while it runs.
// Headless (or with its console on a socket), with a screen dump; standard error kept, since the
// door says there when it listens.
//
// Header-only, so the benchmarks start the door the same way as the tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

struct DoorLaunch {
  std::vector<std::string> arguments{"1"};
  std::vector<std::string> environment;    // "NAME=value"; nothing else is passed on
  std::string directory;                   // the current directory
  std::string console = "headless";        // the PC_CONSOLE value: headless or socket:PATH
  bool standardDescriptorsClosed = false;  // started with descriptors 0, 1 and 2 closed
  // A pseudo-terminal's slave as the sysop's terminal: the door's standard input and output and
  // its controlling terminal, with PC_CONSOLE=terminal. -1: none, /dev/null instead.
  int terminal = -1;
};

class DoorProcess {
 public:
  explicit DoorProcess(DoorLaunch launch, const std::string& binary = LUMBRACK_BINARY) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumbrack-door-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    scratch_ = pattern;
    const std::string errorPath = ErrorPath();
    if (launch.terminal >= 0) launch.console = "terminal";
    launch.environment.push_back("PC_CONSOLE=" + launch.console);
    launch.environment.push_back("PC_SCREEN_DUMP=" + DumpPath());

    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argp = Pointers(argv);
    std::vector<char*> envp = Pointers(launch.environment);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      if (launch.standardDescriptorsClosed) {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) close(fd);
      } else {
        const int none = open("/dev/null", O_RDWR);
        const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (none < 0 || err < 0) _exit(kExecFailed);
        const int sysop = launch.terminal >= 0 ? launch.terminal : none;
        if (launch.terminal >= 0) {
          setsid();
          ioctl(launch.terminal, TIOCSCTTY, 0);
        }
        dup2(sysop, STDIN_FILENO);
        dup2(sysop, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
      }
      if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(kExecFailed);
      execve(argp[0], argp.data(), envp.data());
      _exit(kExecFailed);
    }
  }

  ~DoorProcess() {
    if (!exitCode_) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // Waits until the door says it listens for its caller ("waiting for a caller on HOST:PORT")
  // and returns the port it names; nothing when it ended first or `safety` passed. A door told
  // to listen on port 0 takes any free one, so no other program can be given the same port.
  std::optional<std::uint16_t> WaitUntilListening(std::chrono::seconds safety) {
    const auto deadline = std::chrono::steady_clock::now() + safety;
    for (;;) {
      if (const std::optional<std::uint16_t> port = ListeningPort(Errors())) return port;
      if (Ended() || std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The port in the door's "waiting for a caller on HOST:PORT" line, once the line is whole.
  static std::optional<std::uint16_t> ListeningPort(const std::string& errors) {
    static constexpr std::string_view kWaiting = "waiting for a caller on ";
    const std::size_t said = errors.find(kWaiting);
    if (said == std::string::npos) return std::nullopt;
    const std::size_t end = errors.find('\n', said);
    if (end == std::string::npos) return std::nullopt;
    const std::size_t colon = errors.rfind(':', end);
    unsigned port = 0;
    const auto [last, error] =
        std::from_chars(errors.data() + colon + 1, errors.data() + end, port);
    if (colon < said || error != std::errc() || last != errors.data() + end || port == 0 ||
        port > 0xFFFF) {
      return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
  }

  // The exit code (128 + the signal) once the door has ended; nothing when it is still running
  // after `safety`, which a test takes as a hang. The door is then killed.
  std::optional<int> Wait(std::chrono::seconds safety) {
    const auto deadline = std::chrono::steady_clock::now() + safety;
    while (!Ended()) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        while (!Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return exitCode_;
  }

  // Whether the door has ended, without waiting.
  bool Ended() {
    if (exitCode_) return true;
    int status = 0;
    rusage usage{};
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done != pid_) return false;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + WTERMSIG(status);
    endedCpu_ = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return true;
  }
  // CPU time the running door has used so far, all its threads together.
  std::chrono::nanoseconds CpuTime() const {
    std::chrono::nanoseconds total{0};
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      // The first field of schedstat: nanoseconds spent on a CPU.
      std::ifstream in(task.path() / "schedstat");
      long long onCpu = 0;
      if (in >> onCpu) total += std::chrono::nanoseconds(onCpu);
    }
    return total;
  }
  // The door's whole CPU time (user and system), once it has ended.
  std::chrono::microseconds EndedCpuTime() const { return endedCpu_; }

  std::string Errors() const { return ReadFile(ErrorPath()); }
  // The final local screen, once the door has ended.
  std::string Screen() const { return ReadFile(DumpPath()); }

 private:
  static constexpr int kExecFailed = 127;
  static constexpr int kSignalExitBase = 128;

  std::string ErrorPath() const { return scratch_ + "/stderr"; }
  std::string DumpPath() const { return scratch_ + "/screen.txt"; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  std::string scratch_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  std::chrono::microseconds endedCpu_{0};
};

// A named pipe for the sysop's keys (PC_KEYS): the door reads each line as it comes, so the
// test presses keys exactly when it is ready to.
class KeyPipe {
 public:
  KeyPipe() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumbrack-keys-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    // Held open for reading and writing, so the door's open does not wait for a writer and the
    // script only ends when this end closes.
    if (mkfifo(Path().c_str(), 0600) != 0 || (fd_ = open(Path().c_str(), O_RDWR)) < 0) {
      throw std::runtime_error("cannot make the key pipe");
    }
  }
  ~KeyPipe() {
    if (fd_ >= 0) close(fd_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  KeyPipe(const KeyPipe&) = delete;
  KeyPipe& operator=(const KeyPipe&) = delete;

  std::string Path() const { return folder_ + "/keys"; }
  // One line of the script ("F1", "\"hello\" Enter").
  void Press(const std::string& line) {
    const std::string text = line + "\n";
    if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("cannot write the key pipe");
    }
  }

 private:
  std::string folder_;
  int fd_ = -1;
};

}  // namespace testing_support
