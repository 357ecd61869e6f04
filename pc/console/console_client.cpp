#include "pc/console/console_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pc/console/console_connection.h"
#include "pc/console/console_protocol.h"
#include "pc/console/console_socket.h"

namespace pc::console {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLost[] = "the connection to the door ended without a goodbye";

}  // namespace

ConsoleClient::ConsoleClient() : keyWakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (keyWakeFd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  keyboard_.OnKey([this] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(keyWakeFd_, &one, sizeof one);
  });
}

ConsoleClient::~ConsoleClient() {
  connection_.reset();
  close(keyWakeFd_);
}

std::optional<std::string> ConsoleClient::Attach(const std::string& path,
                                                 std::chrono::milliseconds patience) {
  std::string error;
  const int fd = ConnectToConsole(path, error);
  if (fd < 0) return error;
  connection_ = std::make_unique<ConsoleConnection>(fd);
  connection_->Send(MessageType::kHello, EncodeConsoleHello());

  const Clock::time_point deadline = Clock::now() + patience;
  bool ended = false;  // the door closed its end; what it said before is still read
  while (true) {
    std::optional<Message> message = connection_->Next(error);
    if (!error.empty()) return path + ": " + error;
    if (message && message->type == MessageType::kGoodbye) return path + ": " + message->payload;
    if (message) {
      const std::optional<std::uint16_t> version =
          message->type == MessageType::kHello ? HelloVersion(message->payload) : std::nullopt;
      if (!version) return path + ": not a door's console (it did not begin with its hello)";
      if (*version != kProtocolVersion) return path + ": " + VersionMismatch("console", *version);
      const std::optional<DoorHello> hello = DecodeDoorHello(message->payload, error);
      if (!hello) return path + ": " + error;
      state_.rows = hello->rows;
      state_.adapter = hello->adapter;
      return std::nullopt;
    }
    if (ended) return path + ": the door closed the connection before its hello";
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return path + ": the door did not answer";
    pollfd ready{connection_->Fd(),
                 static_cast<short>(POLLIN | (connection_->Queued() > 0 ? POLLOUT : 0)), 0};
    poll(&ready, 1, static_cast<int>(left.count()));
    // A door that let this one go may have closed before the hello went out: what it sent
    // first (its hello, its goodbye) is read all the same.
    const bool sent = connection_->Flush();
    const ConsoleConnection::Received received = connection_->Receive();
    ended = received == ConsoleConnection::Received::kEnd ||
            (!sent && received == ConsoleConnection::Received::kNothing);
  }
}

ConsoleClient::Outcome ConsoleClient::LastWords() {
  std::string error;
  do {
    while (std::optional<Message> message = connection_->Next(error)) {
      if (message->type == MessageType::kScreen) {
        ApplyScreen(message->payload, video_, state_, error);
      } else if (message->type == MessageType::kGoodbye) {
        return {End::kGoodbye, message->payload};
      }
    }
  } while (connection_->Receive() == ConsoleConnection::Received::kSome);
  return {End::kLost, kLost};
}

bool ConsoleClient::TakeKeys(Display& display) {
  std::uint64_t wakes = 0;
  [[maybe_unused]] const ssize_t got = read(keyWakeFd_, &wakes, sizeof wakes);
  while (const std::optional<KeyStroke> key = keyboard_.Pop()) {
    if (*key == kDetachKey) return true;
    if (waitingKeys_.size() >= kMostWaitingKeys) {
      display.Beep();
      continue;
    }
    waitingKeys_.push_back(*key);
  }
  return false;
}

void ConsoleClient::SendWaitingKeys() {
  while (!waitingKeys_.empty()) {
    const std::size_t count = std::min(waitingKeys_.size(), kMostKeysPerMessage);
    const std::vector<KeyStroke> keys(waitingKeys_.begin(),
                                      waitingKeys_.begin() + static_cast<std::ptrdiff_t>(count));
    // A full buffer means the door is not reading: the keys wait here meanwhile.
    if (!connection_->Send(MessageType::kKeys, EncodeKeys(keys))) return;
    waitingKeys_.erase(waitingKeys_.begin(),
                       waitingKeys_.begin() + static_cast<std::ptrdiff_t>(count));
  }
}

ConsoleClient::Outcome ConsoleClient::Run(Display& display, int interruptFd) {
  while (true) {
    const bool detach = TakeKeys(display);
    SendWaitingKeys();
    if (detach) {
      // The keys typed before Ctrl-] go out first, as far as the socket takes them now.
      connection_->Flush();
      return {End::kDetached, {}};
    }
    // A door that ended the connection may have said why before it closed.
    if (!connection_->Flush()) return LastWords();

    std::string error;
    while (std::optional<Message> message = connection_->Next(error)) {
      switch (message->type) {
        case MessageType::kScreen:
          if (!ApplyScreen(message->payload, video_, state_, error)) return {End::kLost, error};
          break;
        case MessageType::kBeep:
          display.Beep();
          break;
        case MessageType::kGoodbye:
          return {End::kGoodbye, message->payload};
        default:
          return {End::kLost, "the door sent a message a console does not take"};
      }
    }
    if (!error.empty()) return {End::kLost, error};

    pollfd fds[3] = {
        {keyWakeFd_, POLLIN, 0},
        {interruptFd, POLLIN, 0},
        {connection_->Fd(),
         static_cast<short>((connection_->RoomToReceive() ? POLLIN : 0) |
                            (connection_->Queued() > 0 ? POLLOUT : 0)),
         0},
    };
    if (poll(fds, 3, -1) < 0 && errno != EINTR) return {End::kLost, std::strerror(errno)};
    if ((fds[1].revents & POLLIN) != 0) return {End::kInterrupted, {}};
    if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
        connection_->Receive() == ConsoleConnection::Received::kEnd) {
      return LastWords();  // the door's last words may have come with the end
    }
  }
}

}  // namespace pc::console
