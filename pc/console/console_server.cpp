#include "pc/console/console_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/console/console_connection.h"
#include "pc/console/console_protocol.h"
#include "pc/host/signals_blocked.h"

namespace pc::console {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::milliseconds(16);  // at most about 60 screens a second
constexpr int kFrameMilliseconds = 16;
constexpr int kWaitingKeyMilliseconds = 2;  // how soon a waiting key looks for room again
// A connection let go keeps its socket until its goodbye has gone out, so that a console that
// reads slowly or has a screen on the way still hears why; a few at once, for a few seconds.
constexpr std::size_t kMostLeaving = 8;
constexpr auto kLeavingPatience = std::chrono::seconds(3);
// Small, so that a console that reads slowly has little more than one screen on the way and the
// next one it gets is close to the latest.
constexpr int kSocketSendBuffer = 8192;

constexpr char kTakenOver[] = "another console took over";
constexpr char kDoorEnded[] = "the door has ended";
constexpr char kNoHello[] = "a console begins with its hello";

// What a screen showed, to tell whether a new one is due.
struct Shown {
  std::uint64_t generation = 0;
  int cursorRow = -1;
  int cursorColumn = -1;
  int cursorStart = -1;
  int cursorEnd = -1;
  int windowTop = -1;

  bool operator==(const Shown&) const = default;
};

}  // namespace

// Everything the serving thread keeps, used by that thread only.
class ConsoleServer::Service {
 public:
  explicit Service(ConsoleServer& server) : server_(server) {}

  void Run() {
    while (!server_.stopping_.load()) {
      Wait();
      if (server_.stopping_.load()) break;
      AcceptWaiting();
      if (candidate_) ServeCandidate();
      if (console_) ServeConsole();
      ServeLeaving();
      // Keys from a console that has gone still go in.
      waitingKeys_.FeedInto(server_.keyboard_);
    }
    SayGoodbye();
  }

 private:
  void Wait() {
    pollfd fds[4 + kMostLeaving];
    nfds_t count = 0;
    fds[count++] = pollfd{server_.wakeFd_, POLLIN, 0};
    fds[count++] = pollfd{server_.listener_.Fd(), POLLIN, 0};
    if (candidate_) fds[count++] = pollfd{candidate_->Fd(), Events(*candidate_, true), 0};
    int timeout = -1;  // no console and no keys: nothing to do until a console comes
    nfds_t consoleAt = count;
    if (console_ && !consoleHungUp_) {
      fds[count++] = pollfd{console_->Fd(), Events(*console_, KeysWelcome()), 0};
    }
    for (const Leaving& leaving : leaving_) {
      fds[count++] = pollfd{leaving.connection->Fd(), POLLOUT, 0};
    }
    if (console_ || !leaving_.empty()) timeout = kFrameMilliseconds;
    if (!waitingKeys_.Empty()) timeout = kWaitingKeyMilliseconds;
    poll(fds, count, timeout);  // an interruption is only an early turn
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t wakes = 0;
      [[maybe_unused]] const ssize_t got = read(server_.wakeFd_, &wakes, sizeof wakes);
    }
    // A console that hung up is not polled again (it would answer every poll at once); what it
    // sent before is read as there is room for it.
    if (consoleAt < count && (fds[consoleAt].revents & (POLLHUP | POLLERR)) != 0) {
      consoleHungUp_ = true;
    }
  }

  static short Events(const ConsoleConnection& connection, bool reading) {
    short events = 0;
    if (reading && connection.RoomToReceive()) events |= POLLIN;
    if (connection.Queued() > 0) events |= POLLOUT;
    return events;
  }

  // While the front end's keys are full, the console's further keys wait in the socket.
  bool KeysWelcome() const { return !waitingKeys_.Full(); }

  void AcceptWaiting() {
    for (int fd = server_.listener_.Accept(); fd >= 0; fd = server_.listener_.Accept()) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketSendBuffer, sizeof kSocketSendBuffer);
      // The newest comer waits for its hello; one that came before it and whose hello has not
      // been read yet is let go, with the reason: it may have the door's hello already, and so
      // count itself attached.
      if (candidate_) Refuse(candidate_, kTakenOver);
      candidate_ = std::make_unique<ConsoleConnection>(fd);
      DoorHello hello;
      hello.rows = server_.state_.rows;
      hello.adapter = server_.state_.adapter;
      candidate_->Send(MessageType::kHello, EncodeDoorHello(hello));
    }
  }

  // A connection that has not said hello yet: it becomes the console once it has.
  void ServeCandidate() {
    if (!candidate_->Flush() || candidate_->Receive() == ConsoleConnection::Received::kEnd) {
      candidate_.reset();
      return;
    }
    const Result<std::optional<Message>> next = candidate_->Next();
    if (!next) {
      Refuse(candidate_, next.error().message);
      return;
    }
    const std::optional<Message>& message = *next;
    if (!message) return;
    const std::optional<std::uint16_t> version =
        message->type == MessageType::kHello ? HelloVersion(message->payload) : std::nullopt;
    if (!version) {
      Refuse(candidate_, kNoHello);
    } else if (*version != kProtocolVersion) {
      Refuse(candidate_, VersionMismatch("door", *version));
    } else {
      if (console_) Refuse(console_, kTakenOver);
      console_ = std::move(candidate_);
      consoleHungUp_ = consoleGone_ = false;
      shown_ = Shown{};
      lastFrame_ = Clock::time_point{};
      server_.beepWanted_ = false;  // a beep from before it came is old news
      // Keys the console that left typed and the door has not taken yet still go in.
    }
  }

  void ServeConsole() {
    if (!consoleGone_) {
      // What has arrived is read in full before the end of the stream counts.
      ConsoleConnection::Received received;
      do {
        received = console_->Receive();
      } while (received == ConsoleConnection::Received::kSome && console_->RoomToReceive());
      if (received == ConsoleConnection::Received::kEnd) consoleGone_ = true;
    }
    const Result<bool> drained = TakeConsoleKeys();
    waitingKeys_.FeedInto(server_.keyboard_);
    if (!drained) {
      Refuse(console_, drained.error().message);
      return;
    }
    if (consoleGone_) {
      // Its last keys are in; the connection is let go.
      if (*drained) console_.reset();
      return;
    }
    if (server_.beepWanted_.exchange(false)) console_->Send(MessageType::kBeep, {});
    SendScreen(false);
    if (!console_->Flush()) console_.reset();
  }

  // The console's keys that have arrived, while there is room for them; whether every message
  // that had arrived was taken. Fails for a console that breaks the protocol.
  Result<bool> TakeConsoleKeys() {
    while (KeysWelcome()) {
      Result<std::optional<Message>> next = console_->Next();
      if (!next) return Unexpected(next.error());
      if (!*next) return true;
      const Message& message = **next;
      if (message.type != MessageType::kKeys) {
        return Fail("a console sends only keys after its hello");
      }
      const Result<std::vector<KeyStroke>> keys = DecodeKeys(message.payload);
      if (!keys) return Unexpected(keys.error());
      for (const KeyStroke key : *keys) waitingKeys_.Add(key);
    }
    return false;
  }

  // A new screen goes out once the last one has gone, when something changed and the frame's
  // time has passed; the screens in between are never made.
  void SendScreen(bool final) {
    if (!final && console_->Queued() > 0) return;
    const Clock::time_point now = Clock::now();
    if (!final && now - lastFrame_ < kFrame) return;
    const VideoState& state = server_.state_;
    // Taken before the cells are read: a write that lands during the copy goes in the next one.
    const Shown showing{server_.memory_.Generation(), state.cursorRow.load(),
                        state.cursorColumn.load(),    state.cursorStart.load(),
                        state.cursorEnd.load(),       state.windowTop.load()};
    if (!final && showing == shown_) return;
    if (console_->Send(MessageType::kScreen, EncodeScreen(server_.memory_, state))) {
      shown_ = showing;
      lastFrame_ = now;
    }
  }

  // Tells the other side why and lets it go: at once when its socket takes the goodbye now,
  // else once it has taken it, or when it does not within kLeavingPatience.
  void Refuse(std::unique_ptr<ConsoleConnection>& connection, const std::string& why) {
    connection->Send(MessageType::kGoodbye, why);
    if (!connection->Flush() || connection->Queued() == 0) {
      connection.reset();
      return;
    }
    if (leaving_.size() == kMostLeaving) leaving_.erase(leaving_.begin());
    leaving_.push_back(Leaving{std::move(connection), Clock::now() + kLeavingPatience});
  }

  void ServeLeaving() {
    const Clock::time_point now = Clock::now();
    std::erase_if(leaving_, [&](Leaving& leaving) {
      return !leaving.connection->Flush() || leaving.connection->Queued() == 0 ||
             now >= leaving.deadline;
    });
  }

  // At the end the console gets the final screen and the news, if its socket takes them now.
  void SayGoodbye() {
    if (candidate_) Refuse(candidate_, kDoorEnded);
    if (console_) {
      SendScreen(true);
      Refuse(console_, kDoorEnded);
    }
    // The door is ending: what has not gone out by now stays unsaid.
    for (Leaving& leaving : leaving_) leaving.connection->Flush();
    leaving_.clear();
  }

  struct Leaving {
    std::unique_ptr<ConsoleConnection> connection;  // its goodbye on the way
    Clock::time_point deadline;
  };

  ConsoleServer& server_;
  std::unique_ptr<ConsoleConnection> console_;    // the attached console
  std::unique_ptr<ConsoleConnection> candidate_;  // connected, its hello not yet read
  bool consoleHungUp_ = false;    // the console hung up; what it sent is still being read
  bool consoleGone_ = false;      // and all of it has been read
  WaitingKeys waitingKeys_;       // from the console, for the BIOS buffer
  std::vector<Leaving> leaving_;  // oldest first
  Shown shown_;
  Clock::time_point lastFrame_{};
};

ConsoleServer::ConsoleServer(ConsoleListener listener, VideoMemory& memory, VideoState& state,
                             KeyboardBuffer& keyboard)
    : memory_(memory), state_(state), keyboard_(keyboard), listener_(std::move(listener)) {}

ConsoleServer::~ConsoleServer() {
  Stop();
}

Result<void> ConsoleServer::Start() {
  std::lock_guard lock(lifecycle_);
  if (thread_.joinable()) return {};
  if (listener_.Fd() < 0) return Fail("the console's socket is not listening");
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return Fail(std::string("cannot make an eventfd: ") + std::strerror(errno));
  stopping_ = false;
  const SignalsBlocked blocked;
  thread_ = std::thread([this] { Service(*this).Run(); });
  return {};
}

void ConsoleServer::Stop() {
  std::lock_guard lock(lifecycle_);
  if (!thread_.joinable()) return;
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  thread_.join();
  listener_.Close();
  close(wakeFd_);
  wakeFd_ = -1;
}

void ConsoleServer::Beep() {
  if (beepWanted_.exchange(true) || wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

}  // namespace pc::console
