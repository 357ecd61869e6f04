/*
 * Carries messages over a socket it owns, with a buffer in each direction. Send only queues bytes,
 * and Flush is what writes them; Receive only stores bytes, and Next cuts them into messages. The
 * caller therefore has to keep calling Flush and Receive, usually when poll says the socket is
 * ready.
 */
#include "pc/console/console_connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pc::console {

ConsoleConnection::ConsoleConnection(int fd) : fd_(fd) {
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

ConsoleConnection::~ConsoleConnection() {
  close(fd_);
}

bool ConsoleConnection::Send(MessageType type, std::string_view payload) {
  if (Queued() + kHeaderSize + payload.size() > kMostQueuedBytes) return false;
  // Drops the part already written before appending, so the buffer itself stays within
  // kMostQueuedBytes, not just its unsent part.
  if (sent_ > 0) {
    outgoing_.erase(0, sent_);
    sent_ = 0;
  }
  AppendMessage(outgoing_, type, payload);
  return true;
}

bool ConsoleConnection::Flush() {
  while (Queued() > 0) {
    // MSG_NOSIGNAL: a console that has gone is an ended connection, not a SIGPIPE.
    const ssize_t n = send(fd_, outgoing_.data() + sent_, Queued(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // A full socket is no failure: the rest stays queued and sent_ marks where the next Flush goes
    // on.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    sent_ += static_cast<std::size_t>(n);
  }
  outgoing_.clear();
  sent_ = 0;
  return true;
}

ConsoleConnection::Received ConsoleConnection::Receive() {
  // A recv into zero bytes returns 0, which would be taken below for the end of the stream.
  if (reader_.SpaceSize() == 0) return Received::kNothing;
  while (true) {
    const ssize_t n = recv(fd_, reader_.Space(), reader_.SpaceSize(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::kNothing;
    if (n <= 0) return Received::kEnd;
    reader_.Received(static_cast<std::size_t>(n));
    return Received::kSome;
  }
}

}  // namespace pc::console
