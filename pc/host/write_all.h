// Writes the whole of a text to a descriptor, going on after a signal: the terminal's settings
// that ncurses has no name for, the final screen, its dump. Stops at the first error.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace pc {

// The bytes that went: all of them unless the descriptor failed.
inline std::size_t WriteAll(int fd, std::string_view bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t written = write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return bytes.size() - rest.size();
}

}  // namespace pc
