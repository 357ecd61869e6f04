// The console's Unix socket at a path in the file system: the door listens on it, a console
// program connects to it.
#pragma once

#include <sys/types.h>

#include <string>

#include "pc/base/result.h"

namespace pc::console {

// The door's end. The socket is made only where nothing is, or where a stale socket of the
// same user lies (one nobody listens on, as a door that was killed leaves it), which it
// replaces; it is never made through a link or over anything else. It has mode 600 from the
// start, and Close removes it while it is still the one made here.
class ConsoleListener {
 public:
  ConsoleListener() = default;
  ~ConsoleListener() { Close(); }
  ConsoleListener(ConsoleListener&& other) noexcept;
  ConsoleListener& operator=(ConsoleListener&& other) noexcept;

  // Starts listening at `path`; fails with the reason ("PATH: ...") when it cannot.
  Result<void> Listen(const std::string& path);
  int Fd() const { return fd_; }
  // The next connection, non-blocking, or -1 when none is waiting.
  int Accept();
  void Close();

 private:
  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;  // what was made at the path, so only that is removed
  ino_t inode_ = 0;
};

// The console program's end: the connected socket.
Result<int> ConnectToConsole(const std::string& path);

}  // namespace pc::console
