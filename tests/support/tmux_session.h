// A terminal in tmux, as a sysop has one: a tmux server of its own (its socket in a folder of
// its own, no configuration but this one's) with one pane that runs a program, whose screen a
// test reads and into which it types and pastes, as a sysop would.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

struct TmuxCommand {
  std::vector<std::string> program;      // the program and its arguments
  std::vector<std::string> environment;  // "NAME=value": all it gets, besides TERM
  std::string directory;                 // empty: the test's own
  std::string errorsTo;                  // a file for its standard error; empty: the pane
};

class TmuxSession {
 public:
  TmuxSession(const TmuxCommand& command, int columns, int rows);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The pane's text: one line per row, UTF-8, trailing blanks taken off.
  std::string Screen();
  // Looks at the screen until `done` holds of it; false when `safety` passes first (a hang).
  bool WaitForScreen(const std::function<bool(const std::string&)>& done,
                     std::chrono::seconds safety);
  bool WaitForText(std::string_view text, std::chrono::seconds safety);

  // Keys by tmux's names ("M-s", "C-]", "F1", "Enter"), each as the terminal sends it.
  void SendKeys(const std::vector<std::string>& keys);
  // The text pasted, as a terminal pastes: all at once.
  void Paste(const std::string& text);
  // The window changes size, as when the sysop drags it.
  void Resize(int columns, int rows);

  // The program's exit status once it has ended; nothing when it still runs after `safety`.
  std::optional<int> WaitForEnd(std::chrono::seconds safety);

 private:
  ProgramResult Tmux(std::vector<std::string> arguments);

  TempDir folder_;  // the server's socket and configuration
  std::string socket_;
};

}  // namespace testing_support
