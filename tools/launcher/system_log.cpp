/*
 * Sends log lines over a Unix socket that is opened at the first Send and kept for later ones.
 * Each failure goes through Fail, which records the reason and closes the socket, so the next Send
 * connects afresh. Fail reads errno, so a path that finds its own fault must set errno before
 * calling it.
 */
#include "tools/launcher/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace launcher {
namespace {

constexpr char kTag[] = "lumbrack-door";

std::string ConfiguredSocket() {
  const char* path = std::getenv(kSystemLogSocketVariable);
  return path != nullptr && *path != '\0' ? path : kSystemLogSocket;
}

// "<14>Dec 22 12:00:00 lumbrack-door[123]: text", as the C library's syslog() writes it.
std::string Message(int priority, std::string_view text) {
  // Stays empty if the local time cannot be had; the line is then sent without a stamp.
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%b %e %T", &local);
  return "<" + std::to_string(LOG_USER | priority) + ">" + stamp + " " + kTag + "[" +
         std::to_string(getpid()) + "]: " + std::string(text);
}

}  // namespace

SystemLog::SystemLog() : SystemLog(ConfiguredSocket()) {}

SystemLog::SystemLog(std::string socketPath) : socketPath_(std::move(socketPath)) {}

SystemLog::~SystemLog() {
  if (socket_ >= 0) close(socket_);
}

bool SystemLog::Fail(const std::string& what) {
  failure_ = socketPath_ + ": " + what + ": " + std::strerror(errno);
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  return false;
}

bool SystemLog::Connect() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its closing NUL must both fit, so a path exactly as long as sun_path is already
  // refused.
  if (socketPath_.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return Fail("cannot connect");
  }
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  // Most logs take datagrams; some (an old syslogd, a stand-in) a stream.
  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    socket_ = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return Fail("cannot make a socket");
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      stream_ = type == SOCK_STREAM;
      return true;
    }
    // EPROTOTYPE says the socket there is of the other type, so only that error leads on to the
    // stream attempt; any other ends the search.
    if (errno != EPROTOTYPE) return Fail("cannot connect");
    close(socket_);
    socket_ = -1;
  }
  return Fail("cannot connect");
}

bool SystemLog::Send(int priority, std::string_view text) {
  if (socket_ < 0 && !Connect()) return false;
  std::string message = Message(priority, text);
  // Connect has to come first, as it is what sets stream_.
  if (stream_) message += '\0';
  // One send for the message; a log too busy to take it now is one that cannot be reached.
  ssize_t sent;
  do {
    // MSG_DONTWAIT turns a full log into an error instead of a wait, and MSG_NOSIGNAL turns a
    // closed stream into EPIPE instead of SIGPIPE.
    sent = send(socket_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return Fail("cannot send");
  // The rest is not sent later: Fail closes the connection, so the next message does not follow on
  // from a half one.
  if (static_cast<std::size_t>(sent) != message.size()) {
    errno = EMSGSIZE;
    return Fail("sent in part");
  }
  failure_.clear();
  return true;
}

}  // namespace launcher
