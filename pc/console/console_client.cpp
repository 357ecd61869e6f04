#include "pc/console/console_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/console/console_connection.h"
#include "pc/console/console_protocol.h"
#include "pc/console/console_socket.h"

namespace pc::console {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLost[] = "the connection to the door ended without a goodbye";

}  // namespace

ConsoleClient::ConsoleClient() {
  keyboard_.OnKey([this] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(keyWakeFd_, &one, sizeof one);
  });
}

ConsoleClient::~ConsoleClient() {
  connection_.reset();
  if (keyWakeFd_ >= 0) close(keyWakeFd_);
}

Result<void> ConsoleClient::Attach(const std::string& path, std::chrono::milliseconds patience) {
  if (keyWakeFd_ < 0) keyWakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (keyWakeFd_ < 0) return Fail(std::string("cannot make an eventfd: ") + std::strerror(errno));
  Result<int> fd = ConnectToConsole(path);
  if (!fd) return Unexpected(fd.error());
  connection_ = std::make_unique<ConsoleConnection>(*fd);
  connection_->Send(MessageType::kHello, EncodeConsoleHello());

  const auto failure = [&path](const std::string& why) { return Fail(path + ": " + why); };
  const Clock::time_point deadline = Clock::now() + patience;
  bool ended = false;  // the door closed its end; what it said before is still read
  while (true) {
    const Result<std::optional<Message>> next = connection_->Next();
    if (!next) return failure(next.error().message);
    if (const std::optional<Message>& message = *next) {
      if (message->type == MessageType::kGoodbye) return failure(message->payload);
      const std::optional<std::uint16_t> version =
          message->type == MessageType::kHello ? HelloVersion(message->payload) : std::nullopt;
      if (!version) return failure("not a door's console (it did not begin with its hello)");
      if (*version != kProtocolVersion) return failure(VersionMismatch("console", *version));
      const Result<DoorHello> hello = DecodeDoorHello(message->payload);
      if (!hello) return failure(hello.error().message);
      state_.rows = hello->rows;
      state_.adapter = hello->adapter;
      return {};
    }
    if (ended) return failure("the door closed the connection before its hello");
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return failure("the door did not answer");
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
  do {
    for (auto last = connection_->Next(); last && *last; last = connection_->Next()) {
      const Message& message = **last;
      if (message.type == MessageType::kScreen) {
        // A screen that does not fit is passed over: the goodbye after it may still come.
        [[maybe_unused]] const auto applied = ApplyScreen(message.payload, video_, state_);
      } else if (message.type == MessageType::kGoodbye) {
        return {End::kGoodbye, message.payload};
      }
    }
  } while (connection_->Receive() == ConsoleConnection::Received::kSome);
  return {End::kLost, kLost};
}

bool ConsoleClient::TakeKeys(Display& display) {
  std::uint64_t wakes = 0;
  // Reading sets the counter back to 0, and it comes before the keys are popped. A key put in
  // after the read raises the counter again, so its wake is not lost.
  [[maybe_unused]] const ssize_t got = read(keyWakeFd_, &wakes, sizeof wakes);
  while (const std::optional<KeyStroke> key = keyboard_.Pop()) {
    // Returns at once, leaving keys typed after Ctrl-] in the keyboard buffer.
    if (*key == kDetachKey) return true;
    if (waitingKeys_.size() >= kMostWaitingKeys) {
      display.Beep();
      // Goes on popping although the queue is full, so a Ctrl-] behind the lost keys is still
      // found.
      continue;
    }
    waitingKeys_.push_back(*key);
  }
  return false;
}

void ConsoleClient::SendWaitingKeys() {
  while (!waitingKeys_.empty()) {
    // Splits the queue to suit the protocol's limit: 600 keys go as 256, 256 and 88. Keys are
    // erased only once Send has accepted them.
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

    Result<std::optional<Message>> next = connection_->Next();
    for (; next && *next; next = connection_->Next()) {
      const Message& message = **next;
      switch (message.type) {
        case MessageType::kScreen:
          if (auto applied = ApplyScreen(message.payload, video_, state_); !applied) {
            return {End::kLost, applied.error().message};
          }
          break;
        case MessageType::kBeep:
          display.Beep();
          break;
        case MessageType::kGoodbye:
          return {End::kGoodbye, message.payload};
        default:
          return {End::kLost, "the door sent a message a console does not take"};
      }
    }
    if (!next) return {End::kLost, next.error().message};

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
