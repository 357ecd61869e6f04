#include "pc/lines/line_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "pc/lines/stream_line.h"

namespace pc {
namespace {

std::string Describe(const std::string& host, std::uint16_t port) {
  const bool bracket = host.find(':') != std::string::npos;
  return (bracket ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first != nullptr) freeaddrinfo(first);
  }
};

// Resolves host and port; fails when the name is unknown.
Result<void> Resolve(const std::string& host, std::uint16_t port, bool passive, AddressList& list) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  const std::string service = std::to_string(port);
  const int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &list.first);
  if (result != 0) return Fail("cannot resolve " + host + ": " + gai_strerror(result));
  return {};
}

std::uint16_t LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// Small writes go out at once: the caller sees each key's echo without delay. (Nothing to do
// on a local socket.) Returns what it was, -1 when the socket has no such option.
// Only a socket to hand back is asked what it was.
int SendPromptly(int fd, bool handedBack) {
  int was = 0;
  socklen_t length = sizeof was;
  if (handedBack && getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &was, &length) != 0) return -1;
  const int on = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return -1;
  return was;
}

}  // namespace

Result<std::unique_ptr<TcpListener>> TcpListener::Open(const std::string& host,
                                                       std::uint16_t port) {
  AddressList list;
  if (auto resolved = Resolve(host, port, true, list); !resolved)
    return Unexpected(resolved.error());
  int lastError = 0;
  for (addrinfo* a = list.first; a != nullptr; a = a->ai_next) {
    const int fd =
        socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) {
      // Only port 0 (any free one) needs asking which it became.
      return std::unique_ptr<TcpListener>(new TcpListener(fd, port != 0 ? port : LocalPort(fd)));
    }
    lastError = errno;
    close(fd);
  }
  return Fail("cannot listen on " + Describe(host, port) + ": " + std::strerror(lastError));
}

TcpListener::~TcpListener() {
  if (fd_ >= 0) close(fd_);
}

Result<int> TcpListener::Accept(const std::function<bool()>& stop, int wake) {
  // A signal that comes between the look at `stop` and the wait must still end the wait. Where
  // its handler makes `wake` readable, the wait watches that too; otherwise the signals stay
  // blocked except inside ppoll, which lets them in and returns at once (only the synchronous
  // ones, a fault in this very code, are left alone).
  sigset_t waiting;
  sigemptyset(&waiting);
  if (stop && wake < 0) {
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
      sigdelset(&blocked, synchronous);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &waiting);
  }
  int caller = -1;
  std::string error;
  for (;;) {
    if (stop && stop()) {
      error = "stopped by a signal while waiting for a caller";
      break;
    }
    pollfd ready[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};  // poll passes over -1
    if (ppoll(ready, 2, nullptr, stop && wake < 0 ? &waiting : nullptr) < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot wait for a caller: ") + std::strerror(errno);
      break;
    }
    if ((ready[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;  // taken, so the next wait does not end at once; `stop` decides
      [[maybe_unused]] const ssize_t got = read(wake, &count, sizeof count);
      continue;
    }
    // The listening socket does not block: a caller who gave up between the poll and the
    // accept leaves nothing to take, and the wait goes on.
    caller = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller >= 0) break;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) {
      continue;
    }
    error = std::string("cannot take a caller: ") + std::strerror(errno);
    break;
  }
  if (stop && wake < 0) pthread_sigmask(SIG_SETMASK, &waiting, nullptr);
  if (caller < 0) return Fail(error);
  close(fd_);  // one caller only: the next one is refused
  fd_ = -1;
  return caller;
}

Result<int> ConnectTcp(const std::string& host, std::uint16_t port) {
  AddressList list;
  if (auto resolved = Resolve(host, port, false, list); !resolved) {
    return Unexpected(resolved.error());
  }
  int lastError = 0;
  for (addrinfo* a = list.first; a != nullptr; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    int result = connect(fd, a->ai_addr, a->ai_addrlen);
    while (result != 0 && errno == EINTR) {
      // The connection goes on in the background; wait for its outcome.
      pollfd wait{fd, POLLOUT, 0};
      if (poll(&wait, 1, -1) < 0 && errno == EINTR) continue;
      int pendingError = 0;
      socklen_t length = sizeof pendingError;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &pendingError, &length);
      errno = pendingError;
      result = pendingError == 0 ? 0 : -1;
      break;
    }
    if (result == 0) return fd;
    lastError = errno;
    close(fd);
  }
  return Fail("cannot connect to " + Describe(host, port) + ": " + std::strerror(lastError));
}

std::unique_ptr<SerialLine> MakeSocketLine(EventLoop& loop, int socket, LineCoding coding,
                                           bool owned) {
  const int noDelay = SendPromptly(socket, !owned);
  StreamOptions options{coding, {}};
  if (!owned && noDelay >= 0) {
    options.transport.handBack = [socket, noDelay] {
      setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    };
  }
  return std::make_unique<StreamLine>(loop, StreamEnds{socket, socket, true, owned}, options);
}

}  // namespace pc
