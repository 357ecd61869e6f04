// The sysop's screen and keys on terminals as sysops have them, in tmux: the door at its own
// terminal, or the door headless with lumbrack-console attached to its socket. An 80x24 window
// shows the door's screen, any size works and resizes follow, and a paste into the chat reaches
// the caller whole.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/vterm_screen.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsFolder;
using testing_support::DoorLaunch;
using testing_support::DoorProcess;
using testing_support::ReadWholeFile;
using testing_support::TelnetCaller;
using testing_support::TempDir;
using testing_support::TmuxCommand;
using testing_support::TmuxSession;
using testing_support::VtermScreen;

// Only a run that never gets there fails; nothing here measures how fast it got there.
constexpr auto kSafety = 30s;
constexpr char kPromptText[] = "Space to Resume";
constexpr char kMessage[] = "Welcome aboard! The kettle is on";
constexpr char kFrameBottom[] = "`--[/Q]---";
constexpr char kGreeting[] = "This is Sysop, How can I help you?";

using testing_support::PrintTo;

enum class Seat { kTerminal, kConsole };

std::string CaseNameOf(Seat seat) {
  return seat == Seat::kTerminal ? "AtTheDoorsTerminal" : "AtAConsole";
}

// A caller of the demo kind, with the status bar on and a pause in the message.
void ArrangeCaller(BbsFolder& bbs, bool local) {
  bbs.drop.setUserName("Ada Quill");
  bbs.drop.setLocalMode(local);
  bbs.drop.setStatusBarOn(true);
  bbs.drop.setBaudRate(38400);
  bbs.message = std::string("Ada Quill\r\n") + kMessage + "\x01 and the base is yours.\r\n";
  bbs.Write();
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The door and the sysop's terminal in tmux: the door's own, or a console attached to it. With a
// caller, the door waits on a telnet listener and the caller is let in before the sysop looks.
class SysopSession {
 public:
  SysopSession(Seat seat, const BbsFolder& bbs, int columns, int rows, bool withCaller)
      : seat_(seat) {
    std::vector<std::string> environment = bbs.Environment();
    // Port 0: the door listens on any free port and names it.
    if (withCaller) environment.push_back("PC_COM1=tcp-listen:127.0.0.1:0");
    const std::optional<std::uint16_t> port =
        StartDoor(bbs, environment, columns, rows, withCaller);
    if (withCaller) {
      if (!port) throw std::runtime_error("the door does not listen: " + DoorErrors());
      caller_.emplace(*port, TelnetCaller::Mode::kTelnet);
      caller_->onData = [this](std::string_view data) { callerScreen_.Feed(data); };
    }
    if (seat_ == Seat::kConsole) {
      if (!WaitForSocket()) throw std::runtime_error("no console socket: " + door_->Errors());
      TmuxCommand console;
      console.program = {LUMBRACK_CONSOLE_BINARY, socketPath_};
      terminal_.emplace(console, columns, rows);
    }
  }

  TmuxSession& terminal() { return *terminal_; }
  TelnetCaller& caller() { return *caller_; }
  const VtermScreen& callerScreen() const { return callerScreen_; }

  // The door's exit code once it has ended.
  std::optional<int> WaitForDoor() {
    if (seat_ == Seat::kConsole) return door_->Wait(kSafety);
    return terminal_->WaitForEnd(kSafety);
  }
  std::string DoorErrors() {
    return seat_ == Seat::kConsole ? door_->Errors() : ReadWholeFile(ErrorsPath()).value_or("");
  }
  // The door's last screen, once it has ended.
  std::string DoorScreen() {
    return seat_ == Seat::kConsole ? door_->Screen()
                                   : ReadWholeFile(scratch_ / "screen.txt").value_or("");
  }

 private:
  // Starts the door; with a caller's line, waits until it listens and returns its port.
  std::optional<std::uint16_t> StartDoor(const BbsFolder& bbs,
                                         const std::vector<std::string>& environment, int columns,
                                         int rows, bool withCaller) {
    if (seat_ == Seat::kConsole) {
      DoorLaunch launch;
      launch.environment = environment;
      launch.directory = bbs.BbsPath();
      launch.console = "socket:" + socketPath_;
      door_.emplace(launch);
      if (!withCaller) return std::nullopt;
      return door_->WaitUntilListening(kSafety);
    }
    TmuxCommand door;
    door.program = {LUMBRACK_BINARY, "1"};
    door.environment = environment;
    door.environment.push_back("PC_CONSOLE=terminal");
    door.environment.push_back("PC_SCREEN_DUMP=" + scratch_ / "screen.txt");
    door.directory = bbs.BbsPath();
    door.errorsTo = ErrorsPath();
    terminal_.emplace(door, columns, rows);
    if (!withCaller) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kSafety;
    for (;;) {
      const std::string errors = DoorErrors();
      if (const auto port = DoorProcess::ListeningPort(errors)) return port;
      if (Holds(errors, "lumbrack:") || std::chrono::steady_clock::now() > deadline) {
        return std::nullopt;
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  bool WaitForSocket() {
    const auto deadline = std::chrono::steady_clock::now() + kSafety;
    struct stat status {};
    while (lstat(socketPath_.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::string ErrorsPath() const { return scratch_ / "errors"; }

  Seat seat_;
  TempDir scratch_;
  const std::string socketPath_ = scratch_ / "console.sock";
  std::optional<DoorProcess> door_;
  std::optional<TmuxSession> terminal_;
  std::optional<TelnetCaller> caller_;
  VtermScreen callerScreen_;
};

class SysopTerminalTest : public testing::TestWithParam<Seat> {};

// The most common terminal size is one row short of the screen: it shows the screen from the
// status bar down to the pause prompt, with no note.
TEST_P(SysopTerminalTest, An80x24TerminalShowsTheDoorsScreen) {
  BbsFolder bbs;
  ArrangeCaller(bbs, true);
  SysopSession session(GetParam(), bbs, 80, 24, false);
  TmuxSession& terminal = session.terminal();
  // The terminal is looked at until the whole screen has been drawn: the prompt may show before
  // the rows above it have all come.
  ASSERT_TRUE(terminal.WaitForScreen(
      [](const std::string& shown) {
        return Holds(shown, kPromptText) && shown.starts_with("Ada Quill ") &&
               Holds(shown, "Ada Quill wrote:") && Holds(shown, kMessage) &&
               Holds(shown, kFrameBottom);
      },
      kSafety))
      << "the status bar on top, the message and its frame\n"
      << terminal.Screen();
  EXPECT_FALSE(Holds(terminal.Screen(), "Enlarge")) << terminal.Screen();

  // Smaller still: the note on the last row, the status bar still on top, the prompt in view.
  terminal.Resize(50, 10);
  ASSERT_TRUE(terminal.WaitForScreen(
      [](const std::string& shown) {
        return Holds(shown, "Screen 80x25, terminal 50x10: enlarge it") &&
               Holds(shown.substr(0, shown.find('\n')), "SecLvl:[") &&
               Holds(shown, "Space to Resume:");
      },
      kSafety))
      << terminal.Screen();
  // Larger: all of it at the top left.
  terminal.Resize(100, 30);
  ASSERT_TRUE(terminal.WaitForScreen(
      [](const std::string& shown) {
        return !Holds(shown, "Enlarge") && Holds(shown, kPromptText) && Holds(shown, kFrameBottom);
      },
      kSafety))
      << terminal.Screen();

  terminal.SendKeys({"Enter"});
  EXPECT_EQ(session.WaitForDoor(), 0) << session.DoorErrors();
  EXPECT_TRUE(Holds(session.DoorScreen(), "and the base is yours.")) << session.DoorScreen();
}

// Pasted text is typed faster than the door takes it: none of it may be lost.
TEST_P(SysopTerminalTest, APasteIntoTheChatReachesTheCallerWhole) {
  BbsFolder bbs;
  ArrangeCaller(bbs, false);
  SysopSession session(GetParam(), bbs, 80, 25, true);
  TelnetCaller& caller = session.caller();
  const VtermScreen& callerScreen = session.callerScreen();
  auto callerSees = [&](const std::string& text) {
    return caller.ReadUntil([&] { return Holds(callerScreen.Text(), text); }, kSafety);
  };
  ASSERT_TRUE(callerSees(kPromptText)) << callerScreen.Text();
  ASSERT_TRUE(session.terminal().WaitForText(kPromptText, kSafety)) << session.terminal().Screen();

  session.terminal().SendKeys({"F1"});
  ASSERT_TRUE(callerSees(kGreeting)) << callerScreen.Text();
  // 240 characters, thirty numbered words; the chat wraps them at the screen's width.
  std::string paste;
  for (int word = 1; word <= 30; ++word) {
    char text[16];
    std::snprintf(text, sizeof text, "%sword%03d", word == 1 ? "" : " ", word);
    paste += text;
  }
  paste += ".";
  ASSERT_EQ(paste.size(), 240u);
  session.terminal().Paste(paste);
  ASSERT_TRUE(callerSees("word030.")) << callerScreen.Text();

  // What the caller's screen shows after the greeting, its line breaks taken as the spaces the
  // wrap put them in place of.
  std::string shown;
  bool afterGreeting = false;
  for (int row = 1; row <= callerScreen.Rows(); ++row) {
    std::string text = callerScreen.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    if (afterGreeting && !text.empty()) shown += (shown.empty() ? "" : " ") + text;
    if (Holds(text, kGreeting)) afterGreeting = true;
  }
  EXPECT_EQ(shown, paste) << callerScreen.Text();

  // F1 ends the chat and with it the pause; the door ends.
  session.terminal().SendKeys({"F1"});
  ASSERT_TRUE(caller.ReadToEnd(kSafety)) << callerScreen.Text();
  EXPECT_EQ(session.WaitForDoor(), 0) << session.DoorErrors();
  EXPECT_TRUE(Holds(session.DoorScreen(), "word030.")) << session.DoorScreen();
}

INSTANTIATE_TEST_SUITE_P(Seats, SysopTerminalTest, testing::Values(Seat::kTerminal, Seat::kConsole),
                         testing_support::ByCaseName());

}  // namespace
