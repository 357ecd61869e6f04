#include "pc/console/console_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pc::console {
namespace {

constexpr int kBacklog = 4;
constexpr mode_t kOwnerOnly = 0177;  // the umask that gives a new socket mode 600

Unexpected<Error> Reason(const std::string& path, const std::string& what) {
  return Fail(path + ": " + what);
}

Unexpected<Error> SystemReason(const std::string& path, const char* doing) {
  return Reason(path, std::string(doing) + std::strerror(errno));
}

// Fails for an empty path and for one that leaves no room for the final zero byte: with Linux's
// 108-byte sun_path, 107 bytes fit and 108 do not. The zero comes from clearing the structure
// first.
bool Address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// A path no socket address holds.
Unexpected<Error> Unaddressable(const std::string& path) {
  if (path.empty()) return Fail("the socket's path is empty");
  return Reason(path, "a socket's path may have at most " +
                          std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes");
}

// Whether something accepts connections on the socket at `path`.
bool SomeoneListens(const sockaddr_un& address) {
  // Non-blocking, so that a listener whose backlog is full answers at once instead of holding up
  // the start.
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return true;  // cannot tell: leave it alone
  // Only a refusal or a vanished path shows that nobody is there. Any other failure counts as a
  // listener, which keeps the caller from unlinking the socket.
  const bool refused =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      (errno == ECONNREFUSED || errno == ENOENT);
  close(probe);
  return !refused;
}

}  // namespace

ConsoleListener::ConsoleListener(ConsoleListener&& other) noexcept {
  *this = std::move(other);
}

ConsoleListener& ConsoleListener::operator=(ConsoleListener&& other) noexcept {
  if (this != &other) {
    // Must come before the members are overwritten: it needs the old path, device and inode to
    // remove the old socket.
    Close();
    path_ = std::move(other.path_);
    // With -1 left behind, the source's destructor neither closes the descriptor nor unlinks the
    // path.
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

Result<void> ConsoleListener::Listen(const std::string& path) {
  Close();
  sockaddr_un address;
  if (!Address(path, address)) return Unaddressable(path);

  struct stat found {};
  if (lstat(path.c_str(), &found) == 0) {
    if (!S_ISSOCK(found.st_mode)) {
      return Reason(path, "something other than a socket is there, and it is left alone");
    }
    if (found.st_uid != geteuid()) {
      return Reason(path, "the socket there belongs to another user, and it is left alone");
    }
    if (SomeoneListens(address)) {
      return Reason(path, "another program listens on the socket there (another door?)");
    }
    // A stale socket of this user's: a door that ended without removing it left it.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      return SystemReason(path, "cannot remove the stale socket: ");
    }
  } else if (errno != ENOENT) {
    return SystemReason(path, "");
  }

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return SystemReason(path, "cannot make a socket: ");
  // The umask is the process's, but the machine starts no other thread that makes files before
  // the console is up; bind then makes the socket with mode 600 and never through a link.
  const mode_t savedMask = umask(kOwnerOnly);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  umask(savedMask);
  if (bound != 0) {
    close(fd);
    errno = bindError;
    if (errno == EADDRINUSE) return Reason(path, "something appeared there meanwhile");
    return SystemReason(path, "cannot make the socket: ");
  }
  struct stat made {};
  if (listen(fd, kBacklog) != 0 || lstat(path.c_str(), &made) != 0) {
    auto reason = SystemReason(path, "cannot listen: ");
    close(fd);
    unlink(path.c_str());
    return reason;
  }
  path_ = path;
  fd_ = fd;
  device_ = made.st_dev;
  inode_ = made.st_ino;
  return {};
}

int ConsoleListener::Accept() {
  if (fd_ < 0) return -1;
  while (true) {
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // asked for here.
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection >= 0 || errno != EINTR) return connection;
  }
}

void ConsoleListener::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  // Removed only while it is still this socket: whatever has taken its place stays.
  struct stat now {};
  if (lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) {
    unlink(path_.c_str());
  }
}

Result<int> ConnectToConsole(const std::string& path) {
  sockaddr_un address;
  if (!Address(path, address)) return Unaddressable(path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SystemReason(path, "cannot make a socket: ");
  while (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (errno == EISCONN) break;  // the interrupted connect went through
    const Unexpected<Error> failure =
        errno == ENOENT
            ? Reason(path,
                     "no such socket (is a door running with PC_CONSOLE=socket:" + path + "?)")
        : errno == ECONNREFUSED ? Reason(path, "no door listens on it (the door has ended)")
                                : SystemReason(path, "");
    close(fd);
    return failure;
  }
  return fd;
}

}  // namespace pc::console
