// The built door on the sysop's terminal (a pseudo-terminal read by libvterm): whatever the way
// out, the terminal is given back as it was found: its modes (termios), the normal screen
// instead of the alternate one, and a visible cursor.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bbs_folder.h"
#include "tests/support/case_name.h"
#include "tests/support/pipe_write.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsFolder;
using testing_support::RecordBytes;

constexpr int kSignalExitBase = 128;
constexpr int kRows = 25;
constexpr int kColumns = 80;
// Written by the test after the program has ended: once it is read back, everything the
// program wrote has been read too.
constexpr char kEndMarker[] = "<<end of run>>";

// Generous: only a run that never gets there fails.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The sysop's terminal: a pseudo-terminal whose output libvterm interprets.
class SysopTerminal {
 public:
  SysopTerminal() {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 1);
    VTermScreen* screen = vterm_obtain_screen(vt_);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      auto* self = static_cast<SysopTerminal*>(user);
      if (prop == VTERM_PROP_ALTSCREEN) {
        self->altScreen_ = value->boolean != 0;
        if (self->altScreen_) self->altScreenSeen_ = true;
      }
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    reader_ = std::thread([this] { Read(); });
  }

  ~SysopTerminal() {
    reading_ = false;
    reader_.join();
    vterm_free(vt_);
    close(slave_);
    close(master_);
  }

  int Slave() const { return slave_; }

  // Waits until everything written to the terminal so far has been read.
  bool Settle() {
    const std::string marker = kEndMarker;
    if (write(slave_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) {
      return false;
    }
    return Eventually([&] {
      std::lock_guard lock(mutex_);
      return output_.find(marker) != std::string::npos;
    });
  }

  bool AltScreenSeen() {
    std::lock_guard lock(mutex_);
    return altScreenSeen_;
  }
  bool AltScreen() {
    std::lock_guard lock(mutex_);
    return altScreen_;
  }
  bool CursorVisible() {
    std::lock_guard lock(mutex_);
    return cursorVisible_;
  }

 private:
  void Read() {
    while (reading_) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      char bytes[4096];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got <= 0) continue;
      std::lock_guard lock(mutex_);
      output_.append(bytes, static_cast<std::size_t>(got));
      vterm_input_write(vt_, bytes, static_cast<std::size_t>(got));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  VTerm* vt_ = nullptr;
  std::thread reader_;
  std::atomic<bool> reading_{true};
  std::mutex mutex_;
  std::string output_;
  bool altScreen_ = false;
  bool altScreenSeen_ = false;
  bool cursorVisible_ = true;
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the door with the terminal as its controlling terminal and standard handles.
pid_t StartDoor(const SysopTerminal& terminal, const BbsFolder& bbs,
                std::vector<std::string> arguments, std::vector<std::string> environment) {
  std::vector<std::string> argv = {LUMBRACK_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = bbs.Environment();
  envp.insert(envp.end(), environment.begin(), environment.end());
  envp.push_back("PC_CONSOLE=terminal");
  envp.push_back("TERM=xterm-256color");
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);
  const std::string directory = bbs.BbsPath();

  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    setsid();
    ioctl(terminal.Slave(), TIOCSCTTY, 0);
    dup2(terminal.Slave(), STDIN_FILENO);
    dup2(terminal.Slave(), STDOUT_FILENO);
    dup2(terminal.Slave(), STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execve(argvPointers[0], argvPointers.data(), envpPointers.data());
    _exit(127);
  }
  return child;
}

int WaitForExit(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) return kSignalExitBase + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// The drop file as a pipe: the door waits in its read until the test has sent the signal and
// then writes the record, so the signal comes while the program runs and the program meets it
// at its next call into the machine.
struct SignalWhileRunning {
  int signal;
  // A crash signal ends the door at once: it may be gone before it reads the pipe.
  bool endsAtOnce = false;
};

using testing_support::PrintTo;

struct WayOut {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::optional<SignalWhileRunning> signal;
  int exitCode;
};

class TerminalRestoreTest : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalRestoreTest, GivesTheTerminalBackAsItWasFound) {
  const WayOut& way = GetParam();
  BbsFolder bbs;
  bbs.drop.setLocalMode(true);
  bbs.drop.setStatusBarOn(false);
  bbs.Write();
  if (way.signal) {
    ASSERT_EQ(unlink(bbs.DropPath().c_str()), 0);
    ASSERT_EQ(mkfifo(bbs.DropPath().c_str(), 0600), 0);
  }

  SysopTerminal terminal;
  termios before{};
  ASSERT_EQ(tcgetattr(terminal.Slave(), &before), 0);

  const pid_t child = StartDoor(terminal, bbs, way.arguments, way.environment);
  ASSERT_GT(child, 0);
  if (way.signal) {
    int writer = -1;
    // Opening for writing succeeds once the door has the pipe open.
    ASSERT_TRUE(Eventually([&] {
      writer = open(bbs.DropPath().c_str(), O_WRONLY | O_NONBLOCK);
      return writer >= 0;
    }));
    ASSERT_TRUE(terminal.AltScreenSeen() || Eventually([&] { return terminal.AltScreenSeen(); }));
    kill(child, way.signal->signal);
    const std::string record = RecordBytes(bbs.drop);
    fcntl(writer, F_SETFL, 0);
    const ssize_t wrote = testing_support::WriteToPipe(writer, record);
    const int error = errno;
    if (wrote < 0 && way.signal->endsAtOnce) {
      EXPECT_EQ(error, EPIPE) << "only a door that has ended refuses the record";
    } else {
      EXPECT_EQ(wrote, static_cast<ssize_t>(record.size())) << std::strerror(error);
    }
    close(writer);
  }
  EXPECT_EQ(WaitForExit(child), way.exitCode);
  ASSERT_TRUE(terminal.Settle());

  EXPECT_TRUE(terminal.AltScreenSeen()) << "the door took the terminal";
  EXPECT_FALSE(terminal.AltScreen()) << "the normal screen is back";
  EXPECT_TRUE(terminal.CursorVisible());
  termios after{};
  ASSERT_EQ(tcgetattr(terminal.Slave(), &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
  EXPECT_EQ(after.c_cc[VINTR], before.c_cc[VINTR]);
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, TerminalRestoreTest,
    testing::Values(
        WayOut{"NormalEnd", {"1"}, {}, std::nullopt, 0},
        WayOut{"IoErrorStop", {"1"}, {"PC_FAULTS=read:CONFIG.1"}, std::nullopt, 100},
        WayOut{"KitFatal", {}, {}, std::nullopt, 0},
        WayOut{"Sigterm", {"1"}, {}, SignalWhileRunning{SIGTERM}, kSignalExitBase + SIGTERM},
        WayOut{"Sighup", {"1"}, {}, SignalWhileRunning{SIGHUP}, kSignalExitBase + SIGHUP},
        // Interrupt and quit end the door as a stop does, through its exit procedures.
        WayOut{"Sigint", {"1"}, {}, SignalWhileRunning{SIGINT}, kSignalExitBase + SIGINT},
        WayOut{"Sigquit", {"1"}, {}, SignalWhileRunning{SIGQUIT}, kSignalExitBase + SIGQUIT},
        // A signal the door does not handle still ends it, and the terminal is given back.
        WayOut{"Sigusr1", {"1"}, {}, SignalWhileRunning{SIGUSR1, true}, kSignalExitBase + SIGUSR1},
        // An abort stands for every crash signal: the sanitizers take SIGSEGV over themselves.
        WayOut{"Crash", {"1"}, {}, SignalWhileRunning{SIGABRT, true}, kSignalExitBase + SIGABRT}),
    [](const testing::TestParamInfo<WayOut>& row) { return row.param.name; });

}  // namespace
