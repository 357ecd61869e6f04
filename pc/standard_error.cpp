#include "pc/standard_error.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "pc/host/write_all.h"

namespace pc {
namespace {

// How long a line may wait for a standard error that is not being read (a terminal or pipe
// nobody drains): then it is dropped rather than hold up the door's end.
constexpr auto kPatience = std::chrono::seconds(2);

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Writes as much of `bytes` as goes within kPatience, through a descriptor of its own that never
// blocks (setting O_NONBLOCK on standard error itself would change it for everyone sharing it).
void WriteWithin(int fd, std::string_view bytes) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return;
  if (S_ISREG(info.st_mode)) {
    WriteAll(fd, bytes);
    return;
  }
  int own = -1;
  if (!S_ISSOCK(info.st_mode)) {
    own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!bytes.empty()) {
    const ssize_t written = own >= 0
                                ? write(own, bytes.data(), bytes.size())
                                : send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if ((written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || left.count() <= 0) break;
    pollfd ready{own >= 0 ? own : fd, POLLOUT, 0};
    poll(&ready, 1, static_cast<int>(left.count()));
  }
  if (own >= 0) close(own);
}

}  // namespace

bool StandardErrorIsTheCallersLine(const std::array<ComPortConfig, 8>& comPorts) {
  for (const ComPortConfig& port : comPorts) {
    if (port.kind == LineKind::kStdio &&
        (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO))) {
      return true;
    }
    if (port.kind == LineKind::kFd && SameFile(STDERR_FILENO, port.fd)) return true;
  }
  return false;
}

void TellStandardError(const std::array<ComPortConfig, 8>& comPorts, std::string_view line) {
  if (StandardErrorIsTheCallersLine(comPorts)) return;
  // One write, so that lines of doors sharing a log do not mix.
  WriteWithin(STDERR_FILENO, "lumbrack: " + std::string(line) + "\n");
}

}  // namespace pc
