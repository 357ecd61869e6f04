// One end of the console's socket, never blocking: messages go out through a bounded buffer as
// fast as the other side takes them, and come in through a MessageReader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pc/console/console_protocol.h"

namespace pc::console {

class ConsoleConnection {
 public:
  // At most this much waits to go out: a screen of the most rows and a few small messages.
  static constexpr std::size_t kMostQueuedBytes = 2 * (kHeaderSize + kMaxPayload);

  // Takes the connected socket `fd` and makes it non-blocking.
  explicit ConsoleConnection(int fd);
  ~ConsoleConnection();
  ConsoleConnection(const ConsoleConnection&) = delete;
  ConsoleConnection& operator=(const ConsoleConnection&) = delete;

  int Fd() const { return fd_; }

  // Queues a message; false, and nothing queued, when it would pass kMostQueuedBytes.
  bool Send(MessageType type, std::string_view payload);
  std::size_t Queued() const { return outgoing_.size() - sent_; }
  // Writes what the socket takes now; false when the connection is broken.
  bool Flush();

  enum class Received { kSome, kNothing, kEnd };
  // Reads what has arrived, as much as the reader has room for; kEnd at the end of the stream or
  // on an error.
  Received Receive();
  bool RoomToReceive() const { return reader_.SpaceSize() > 0; }
  // The next whole message that has arrived, if one has; fails for a stream that breaks the
  // protocol.
  Result<std::optional<Message>> Next() { return reader_.Next(); }

 private:
  int fd_;
  std::string outgoing_;
  std::size_t sent_ = 0;  // the bytes of outgoing_ already written
  MessageReader reader_;
};

}  // namespace pc::console
