// What goes out to the sysop's terminal, written without ever blocking: a terminal that nobody
// reads (a BBS that keeps the door's terminal and never looks at it) must not hold the door up.
// The bytes wait here while the terminal takes none, and go out as it drains; the display draws
// a new screen only once the last one has gone, so what waits is at most about one screen and
// the screen falls behind instead.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

class TerminalOutput {
 public:
  // Writes to the terminal on `fd` through a descriptor of its own that never blocks, so that
  // the terminal's own descriptor (which the shell shares) keeps its flags.
  explicit TerminalOutput(int fd);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // False when the terminal could not be opened again for writing.
  bool Usable() const { return fd_ >= 0; }

  void Add(std::string_view bytes) {
    if (!gone_) waiting_.append(bytes);
  }
  // Writes what the terminal takes now; true when nothing waits any more. A terminal that has
  // gone (hung up) takes everything from then on, into the void.
  bool Flush();
  bool Empty() const { return waiting_.size() == sent_; }
  // Writes, waiting for the terminal at most `patience` in all; true when all went. At the end,
  // where nothing else is left to do but a terminal that never drains must not keep the door.
  bool FlushWithin(std::chrono::milliseconds patience);
  // What has not gone is given up.
  void Drop();

 private:
  int fd_ = -1;
  bool gone_ = false;
  std::string waiting_;
  std::size_t sent_ = 0;  // of waiting_, the bytes written already
};

}  // namespace pc
