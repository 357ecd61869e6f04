/*
 * Runs a program in a pane of a private tmux server and lets a test read its screen and type to
 * it. The constructor writes the configuration, builds one shell line and starts the session; each
 * later call is a separate tmux client, run through RunProgram, that finds the server by socket_.
 * Nothing is reported back by itself: the waits capture the pane again and again, and the
 * program's end is recognised by the mark the shell prints after it.
 */
#include "tests/support/tmux_session.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

constexpr char kTmux[] = "/usr/bin/tmux";
constexpr char kTerminalType[] = "tmux-256color";
// No status line, so the pane is the whole window.
constexpr char kConfiguration[] =
    "set -g status off\n"
    "set -g default-terminal tmux-256color\n"
    "set -g history-limit 0\n";
// The shell in the pane says how the program ended and then keeps the pane, so that its last
// screen stays to be read. (tmux's own remain-on-exit does not always learn the status.)
constexpr std::string_view kEndMark = "[exit status ";

// A word for the shell, quoted so that nothing in it is taken as the shell's.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Single quotes cannot be escaped inside single quotes, so the quoting is closed, an escaped
      // quote added and the quoting opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  // An empty word comes out as '' and so still counts as an argument.
  return quoted + "'";
}

}  // namespace

// socket_ is made from folder_, so folder_ has to be declared before it in the class.
TmuxSession::TmuxSession(const TmuxCommand& command, int columns, int rows)
    : socket_(folder_ / "server") {
  WriteWholeFile(folder_ / "tmux.conf", kConfiguration);
  // env -i empties the environment, so the program gets TERM and the command's own entries, not
  // what tmux or the shell has set.
  std::string line = "/usr/bin/env -i " + Quoted(std::string("TERM=") + kTerminalType);
  for (const std::string& entry : command.environment) line += " " + Quoted(entry);
  for (const std::string& word : command.program) line += " " + Quoted(word);
  if (!command.errorsTo.empty()) line += " 2>" + Quoted(command.errorsTo);
  // When cd fails, && skips the program and $? holds cd's status, so the mark still appears. A
  // relative errorsTo is opened after the cd, in that directory.
  if (!command.directory.empty()) line = "cd " + Quoted(command.directory) + " && " + line;
  // The leading line feed puts the mark on a fresh row even if the program left the cursor in
  // mid-line. For exit code 3 the pane shows [exit status 3], and sleep then holds it open for up
  // to a day.
  line +=
      "; status=$?; printf '\\n" + std::string(kEndMark) + "%d]\\n' \"$status\"; exec sleep 86400";
  // -d starts the session detached: the client needs no terminal and returns, which RunProgram
  // waits for.
  const ProgramResult started = Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y",
                                      std::to_string(rows), "-s", "sysop", line});
  if (started.exitCode != 0) {
    throw std::runtime_error("tmux did not start: " + started.errors);
  }
}

TmuxSession::~TmuxSession() {
  // The result is ignored, since the server may already have ended.
  Tmux({"kill-server"});
}

ProgramResult TmuxSession::Tmux(std::vector<std::string> arguments) {
  ProgramRun run;
  // The socket and configuration of its own keep the session apart from any tmux the user runs.
  // These options belong to tmux itself and must stand before the command.
  run.arguments = {"-u", "-S", socket_, "-f", folder_ / "tmux.conf"};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  run.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "HOME=" + folder_.Path(),
                     "TMUX_TMPDIR=" + folder_.Path()};
  return RunProgram(kTmux, run);
}

std::string TmuxSession::Screen() {
  return Tmux({"capture-pane", "-p", "-t", "sysop"}).output;
}

bool TmuxSession::WaitForScreen(const std::function<bool(const std::string&)>& done,
                                std::chrono::seconds safety) {
  const auto deadline = std::chrono::steady_clock::now() + safety;
  // The screen is tested before the deadline, so done is tried at least once even with a safety of
  // zero.
  while (!done(Screen())) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool TmuxSession::WaitForText(std::string_view text, std::chrono::seconds safety) {
  // The capture has a line feed after each row, so text that wraps in the pane is not found.
  return WaitForScreen(
      [&](const std::string& screen) { return screen.find(text) != std::string::npos; }, safety);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "sysop"};
  // tmux reads each word as a key name, such as Enter or C-c, and types it as characters when it
  // is none.
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  const ProgramResult sent = Tmux(arguments);
  if (sent.exitCode != 0) throw std::runtime_error("tmux send-keys: " + sent.errors);
}

void TmuxSession::Paste(const std::string& text) {
  // -r: the text goes as it is, without line feeds turned into carriage returns.
  const ProgramResult buffered = Tmux({"set-buffer", "-b", "paste", "--", text});
  const ProgramResult pasted = Tmux({"paste-buffer", "-r", "-b", "paste", "-t", "sysop"});
  if (buffered.exitCode != 0 || pasted.exitCode != 0) {
    throw std::runtime_error("tmux paste: " + buffered.errors + pasted.errors);
  }
}

void TmuxSession::Resize(int columns, int rows) {
  const ProgramResult resized = Tmux(
      {"resize-window", "-t", "sysop", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  if (resized.exitCode != 0) throw std::runtime_error("tmux resize-window: " + resized.errors);
}

std::optional<int> TmuxSession::WaitForEnd(std::chrono::seconds safety) {
  std::optional<int> status;
  WaitForScreen(
      [&](const std::string& screen) {
        const std::size_t mark = screen.rfind(kEndMark);
        if (mark == std::string::npos) return false;
        // atoi stops at the closing bracket. If the mark never shows, status stays unset and the
        // caller gets nullopt.
        status = std::atoi(screen.c_str() + mark + kEndMark.size());
        return true;
      },
      safety);
  return status;
}

}  // namespace testing_support
