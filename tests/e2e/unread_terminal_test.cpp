// The door at a terminal that nobody reads, as a BBS that keeps the door's terminal and never
// looks at it: through a long chat the caller gets every echo, the terminal fills and the door
// never waits for it; once somebody reads it, it shows the latest screen; and the door ends
// without waiting for it. The status bar stays on the sysop's screen alone.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/bbs_folder.h"
#include "tests/support/caller_session.h"
#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsFolder;
using testing_support::CallerSession;
using testing_support::KeyPipe;
using testing_support::VtermScreen;

constexpr auto kSafety = 60s;
// Lines of chat after the terminal took its last byte: the door goes on without it.
constexpr int kLinesOnceFull = 30;

// The sysop's terminal, a pseudo-terminal: the door has the slave, the test the master, which
// it reads only when the test says.
class UnreadTerminal {
 public:
  UnreadTerminal() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  ~UnreadTerminal() {
    close(slave_);
    close(master_);
  }
  int Slave() const { return slave_; }
  // The terminal takes no more of the door's output.
  bool Full() const {
    pollfd room{slave_, POLLOUT, 0};
    return poll(&room, 1, 0) == 0;
  }
  // Reads what the door wrote until the screen shows `text`; false when `safety` passes first.
  bool ReadUntilShown(const std::string& text, std::chrono::seconds safety) {
    const auto deadline = std::chrono::steady_clock::now() + safety;
    while (screen_.Text().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      char bytes[4096];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got > 0) screen_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)));
    }
    return true;
  }
  const VtermScreen& Screen() const { return screen_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  VtermScreen screen_;
};

TEST(UnreadTerminalTest, ALongChatNeverWaitsForTheSysopsTerminal) {
  BbsFolder bbs;
  testing_support::ArrangeCaller(bbs);
  UnreadTerminal terminal;
  KeyPipe keys;
  CallerSession session(bbs, "", keys.Path(), {}, terminal.Slave());
  ASSERT_TRUE(session.ReadUntilShown(testing_support::kPromptText)) << session.screen().Text();
  keys.Press("F1");
  ASSERT_TRUE(session.ReadUntilShown(testing_support::kGreeting)) << session.screen().Text();

  // The sysop chats on until the terminal has been full for a good while: the door draws the
  // sysop's screen at most every frame, so that takes as many lines as the frames need.
  int line = 0;
  const auto chat = [&] {
    const auto deadline = std::chrono::steady_clock::now() + kSafety;
    for (int sinceFull = 0; sinceFull < kLinesOnceFull; sinceFull += terminal.Full() ? 1 : 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ++line;
      char text[32];
      std::snprintf(text, sizeof text, "sysop line %06d", line);
      keys.Press(std::string("\"") + text + "\" Enter");
      if (!session.ReadUntilShown(text)) return false;  // the caller has it at once
    }
    return true;
  };
  ASSERT_TRUE(chat()) << "line " << line << ", full: " << terminal.Full() << "\n"
                      << session.screen().Text();
  // The caller's side too.
  for (int reply = 1; reply <= 5; ++reply) {
    const std::string text = "caller reply " + std::to_string(reply);
    session.caller().Type(text);
    session.caller().PressEnter();
    ASSERT_TRUE(session.ReadUntilShown(text)) << session.screen().Text();
  }
  EXPECT_TRUE(terminal.Full()) << "nobody read the sysop's terminal";
  EXPECT_FALSE(session.ScreenShows("SecLvl:[")) << "the status bar is the sysop's alone\n"
                                                << session.screen().Text();

  // Somebody reads the terminal: it catches up with the chat.
  ASSERT_TRUE(terminal.ReadUntilShown("caller reply 5", kSafety)) << terminal.Screen().Text();
  EXPECT_NE(terminal.Screen().Text().find("SecLvl:["), std::string::npos)
      << terminal.Screen().Text();

  // Full again, and then the end: the chat ends, the pause with it, and the door.
  ASSERT_TRUE(chat()) << "line " << line;
  keys.Press("F1");
  ASSERT_TRUE(session.caller().ReadToEnd(kSafety)) << session.screen().Text();
  EXPECT_EQ(session.door().Wait(kSafety), 0) << session.door().Errors();
}

}  // namespace
