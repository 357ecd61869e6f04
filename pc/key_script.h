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
// Key names take any letter case. An unknown name, a bad item or a line of more than 4096 bytes
// is an error naming the line ("PC_KEYS: line 3: unknown key 'F13'", "PC_KEYS: line 1: too
// long"). A regular file is checked whole before the program runs and then played as it is
// read again; a pipe (or a device) is read as it comes, and its end ends the script. Either way
// one line at a time is held, so a script costs at most a line's worth of memory whatever its
// size. Keys go into the keyboard buffer in order and wait while it is full, so none is lost.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The longest line a script may have, its line end not counted.
inline constexpr std::size_t kMostKeyScriptLineBytes = 4096;

// One step of a script: press a key, or wait.
struct KeyScriptStep {
  std::optional<KeyStroke> key;
  std::chrono::milliseconds wait{0};
};

// Adds the steps of one line; fails on a bad item (the words without the line number).
Result<void> ParseKeyScriptLine(std::string_view line, std::vector<KeyScriptStep>& steps);
// A whole script; a failure names the line ("PC_KEYS: line 3: unknown key 'F13'").
Result<void> ParseKeyScript(std::string_view text, std::vector<KeyScriptStep>& steps);

// A script's bytes cut into lines as they come; no line longer than kMostKeyScriptLineBytes is
// ever held whole.
class KeyScriptLines {
 public:
  void Add(std::string_view bytes) { pending_.append(bytes); }
  // The source has ended: what is left is the last line, which needs no line end.
  void End() { ended_ = true; }
  bool Ended() const { return ended_ && pending_.empty(); }
  // The next whole line, without its line end; nothing when none has all come yet. Fails
  // ("PC_KEYS: line N: too long") when the coming one is too long already.
  Result<std::optional<std::string>> Next();
  int Number() const { return number_; }  // of the line Next gave last

 private:
  std::string pending_;
  bool ended_ = false;
  int number_ = 0;
};

// Plays a script into a keyboard buffer: what it can at once, the rest on a thread of its own.
class KeyScript {
 public:
  // `failed` is called when a failure is found (from the script's thread while it plays), so
  // that a program waiting for keys looks again and ends.
  explicit KeyScript(KeyboardBuffer& keyboard, std::function<void()> failed = {});
  ~KeyScript();
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  // Opens the script at `path`: a regular file is checked now and read again as it plays,
  // anything else (a pipe) is read while the script plays. A failure is also kept as Status().
  Result<void> Open(const std::string& path);
  // Starts pressing the keys.
  void Start();
  // Stops pressing and joins the thread; safe to call more than once and without Start.
  void Stop();

  // Whether the script is sound so far: a failure once one is found (a pipe's comes while it
  // plays).
  Result<void> Status() const;
  // The same as a flag, without a copy or a lock: asked at each of the program's console calls.
  bool Failed() const { return hasFailed_.load(std::memory_order_acquire); }
  // Every key of the script is in the buffer and the script has ended.
  bool Finished() const { return finished_; }

 private:
  enum class Read : std::uint8_t { kSome, kEnd, kFailed };
  // Reads what the script's descriptor has into lines_; a pipe is waited for until it has
  // something or Stop wakes the wait (kEnd then too).
  Read ReadMore(const std::stop_token* stop);
  // The next line's steps into steps_; false at the script's end or on a bad line (Status).
  bool NextLine(const std::stop_token* stop);
  void Play(std::stop_token stop);
  // Plays the steps; false when stopped on the way.
  bool PlaySteps(std::span<const KeyScriptStep> steps, std::stop_token stop);
  // Keeps the first failure.
  void Keep(Error failure);

  KeyboardBuffer& keyboard_;
  std::function<void()> failed_;
  int descriptor_ = -1;  // the script while it is read
  bool regularFile_ = false;
  KeyScriptLines lines_;
  std::vector<KeyScriptStep> steps_;  // the line being played
  std::size_t played_ = 0;            // its steps already played by Start
  int wakeRead_ = -1;                 // a byte here wakes the pipe's reader to stop
  int wakeWrite_ = -1;
  std::jthread thread_;
  mutable std::mutex mutex_;
  std::optional<Error> failure_;
  std::atomic<bool> hasFailed_{false};  // failure_ is set
  std::atomic<bool> finished_{false};
};

}  // namespace pc
