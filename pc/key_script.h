// A script of the sysop's keys (PC_KEYS): a file or a pipe whose keys the emulated keyboard
// receives as if the sysop typed them, so that unattended runs and tests need no terminal.
//
// The format, one item per line or several separated by blanks:
//
//   F1  Shift-F1  Ctrl-F10  Alt-F12     function keys, plain or with one modifier
//   Alt-S  Alt-0  Ctrl-A                Alt with a letter or digit, Ctrl with a letter
//   PgUp PgDn Home End Ins Del          the editing keys
//   Up Down Left Right Esc Enter Tab Backspace
//   "hello there"                       plain text, typed key by key; \" and \\ inside
//   wait 500ms   wait 2s                let the program get somewhere before the next key
//   # a comment                         to the end of the line
//
// Key names take any letter case. An unknown name or a bad item is an error naming the line
// ("PC_KEYS: line 3: unknown key 'F13'"). A regular file is read and checked whole before the
// program runs; a pipe is read as it comes, and its end ends the script. Keys go into the
// keyboard buffer in order and wait while it is full, so none is lost.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pc/base/result.h"
#include "pc/hardware/keyboard_buffer.h"

namespace pc {

// One step of a script: press a key, or wait.
struct KeyScriptStep {
  std::optional<KeyStroke> key;
  std::chrono::milliseconds wait{0};
};

// Adds the steps of one line; fails on a bad item (the words without the line number).
Result<void> ParseKeyScriptLine(std::string_view line, std::vector<KeyScriptStep>& steps);
// A whole script; a failure names the line ("PC_KEYS: line 3: unknown key 'F13'").
Result<void> ParseKeyScript(std::string_view text, std::vector<KeyScriptStep>& steps);

// Plays a script into a keyboard buffer: what it can at once, the rest on a thread of its own.
class KeyScript {
 public:
  explicit KeyScript(KeyboardBuffer& keyboard);
  ~KeyScript();
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  // Opens the script at `path`: a regular file is read and checked now, anything else (a pipe)
  // is read while the script plays. A failure is also kept as Status().
  Result<void> Open(const std::string& path);
  // Starts pressing the keys.
  void Start();
  // Stops pressing and joins the thread; safe to call more than once and without Start.
  void Stop();

  // Whether the script is sound so far: a failure once one is found (a pipe's comes while it
  // plays).
  Result<void> Status() const;
  // Every key of the script is in the buffer and the script has ended.
  bool Finished() const { return finished_; }

 private:
  void Play(std::stop_token stop);
  // Plays the steps; false when stopped on the way.
  bool PlaySteps(std::span<const KeyScriptStep> steps, std::stop_token stop);
  // Reads a pipe line by line as it comes and plays each line.
  void PlayPipe(std::stop_token stop);
  // Keeps the first failure.
  void Keep(Error failure);

  KeyboardBuffer& keyboard_;
  int descriptor_ = -1;  // the pipe while it is read; -1 for a file read whole
  std::vector<KeyScriptStep> steps_;
  std::size_t played_ = 0;  // a file's steps already played by Start
  int wakeRead_ = -1;       // a byte here wakes the pipe's reader to stop
  int wakeWrite_ = -1;
  std::jthread thread_;
  mutable std::mutex mutex_;
  std::optional<Error> failure_;
  std::atomic<bool> finished_{false};
};

}  // namespace pc
