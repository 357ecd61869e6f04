// The door's console server and the console program's client, in one process over a real socket:
// the screen goes one way and the keys the other, consoles come, go and take over, and a console
// that misbehaves or reads nothing never holds the door up.
#include "pc/console/console_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "pc/console/console_client.h"
#include "pc/console/console_protocol.h"
#include "pc/console/console_socket.h"
#include "tests/support/failure_of.h"
#include "tests/support/temp_dir.h"

namespace pc::console {
namespace {

using namespace std::chrono_literals;
using testing_support::FailureOf;
using testing_support::PathExists;
using testing_support::TempDir;

// Generous: only a run that never gets there fails.
constexpr auto kPatience = 10s;
constexpr std::uint32_t kPage = 0xB8000;

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

void PutCell(VideoMemory& memory, int row, int column, std::uint8_t character) {
  const std::uint32_t cell = kPage + static_cast<std::uint32_t>(row * 80 + column) * 2;
  memory.Write(cell, character);
  memory.Write(cell + 1, 0x1E);
}

std::uint8_t CharacterAt(const VideoMemory& memory, int row, int column) {
  return memory.Read(kPage + static_cast<std::uint32_t>(row * 80 + column) * 2);
}

// The console program's front end as far as the client sees it: it counts the beeps.
class BeepCounter final : public Display {
 public:
  Result<void> Start() override { return {}; }
  void Stop() override {}
  void Beep() override { ++beeps; }
  std::atomic<int> beeps{0};
};

// A console program attached to the door, serving its connection on a thread of its own.
class AttachedConsole {
 public:
  explicit AttachedConsole(const std::string& path) : interrupt_(eventfd(0, EFD_CLOEXEC)) {
    error_ = FailureOf(client_.Attach(path, kPatience));
    if (!error_) {
      thread_ = std::thread([this] {
        outcome_ = client_.Run(display_, interrupt_);
        ended_ = true;
      });
    }
  }
  ~AttachedConsole() {
    Interrupt();
    if (thread_.joinable()) thread_.join();
    close(interrupt_);
  }

  const std::optional<std::string>& AttachError() const { return error_; }
  ConsoleClient& client() { return client_; }
  int Beeps() const { return display_.beeps; }

  // The sysop types, as a front end puts keys in: each waits for room in the buffer.
  void Type(const std::vector<KeyStroke>& keys) {
    for (const KeyStroke& key : keys) client_.Keyboard().PushWhenRoom(key, std::stop_token{});
  }
  void Interrupt() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(interrupt_, &one, sizeof one);
  }
  // How the session ended, once it has.
  std::optional<ConsoleClient::Outcome> WaitForEnd() {
    if (!Eventually([&] { return ended_.load(); })) return std::nullopt;
    thread_.join();
    return outcome_;
  }

 private:
  ConsoleClient client_;
  BeepCounter display_;
  int interrupt_;
  std::optional<std::string> error_;
  std::thread thread_;
  ConsoleClient::Outcome outcome_{ConsoleClient::End::kLost, {}};
  std::atomic<bool> ended_{false};
};

// A connection that speaks the protocol by hand, or does not.
class RawConnection {
 public:
  explicit RawConnection(const std::string& path) {
    const Result<int> connected = ConnectToConsole(path);
    EXPECT_EQ(FailureOf(connected), std::nullopt);
    fd_ = connected.value_or(-1);
  }
  ~RawConnection() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }
  void Send(MessageType type, const std::string& payload) {
    std::string bytes;
    AppendMessage(bytes, type, payload);
    SendBytes(bytes);
  }
  void SendBytes(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads messages until one of `type` comes; nothing when the door closes first.
  std::optional<Message> ReadUntil(MessageType type) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      for (auto next = reader_.Next(); next && *next; next = reader_.Next()) {
        if ((*next)->type == type) return *next;
      }
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      const ssize_t got = recv(fd_, reader_.Space(), reader_.SpaceSize(), 0);
      if (got <= 0) return std::nullopt;
      reader_.Received(static_cast<std::size_t>(got));
    }
    return std::nullopt;
  }
  // True once the door has closed its end.
  bool Closed() {
    char byte;
    pollfd ready{fd_, POLLIN, 0};
    return poll(&ready, 1, static_cast<int>(kPatience / 1ms)) > 0 &&
           recv(fd_, &byte, 1, MSG_PEEK) == 0;
  }

 private:
  int fd_ = -1;
  MessageReader reader_;
};

class ConsoleServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleListener listener;
    ASSERT_EQ(FailureOf(listener.Listen(path)), std::nullopt);
    server.emplace(std::move(listener), memory, state, keyboard);
    ASSERT_EQ(FailureOf(server->Start()), std::nullopt);
  }

  // Takes keys out of the door's buffer as the door would, until `count` have come.
  std::vector<KeyStroke> TakeKeys(std::size_t count) {
    std::vector<KeyStroke> taken;
    Eventually([&] {
      while (const std::optional<KeyStroke> key = keyboard.Pop()) taken.push_back(*key);
      return taken.size() >= count;
    });
    return taken;
  }

  static std::vector<KeyStroke> Keys(std::size_t count) {
    std::vector<KeyStroke> keys;
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back(
          KeyStroke{static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint8_t>(i / 26)});
    }
    return keys;
  }

  TempDir folder;
  const std::string path = folder / "console.sock";
  VideoMemory memory;
  VideoState state;
  KeyboardBuffer keyboard;
  std::optional<ConsoleServer> server;
};

TEST_F(ConsoleServerTest, TheConsoleShowsTheScreenAndTheDoorGetsItsKeysInOrder) {
  PutCell(memory, 0, 0, 'A');
  AttachedConsole console(path);
  ASSERT_EQ(console.AttachError(), std::nullopt);
  const VideoMemory& copy = console.client().Video();
  const VideoState& copyState = console.client().VideoHardware();
  EXPECT_EQ(copyState.rows, 25);
  EXPECT_TRUE(Eventually([&] { return CharacterAt(copy, 0, 0) == 'A'; }));

  PutCell(memory, 24, 79, 'Z');
  state.cursorRow = 24;
  state.cursorColumn = 78;
  state.windowTop = 2;
  EXPECT_TRUE(Eventually([&] {
    return CharacterAt(copy, 24, 79) == 'Z' && copyState.cursorRow == 24 &&
           copyState.cursorColumn == 78 && copyState.windowTop == 2;
  }));

  // Far more keys than the BIOS buffer holds, typed at once: all of them, in order.
  const std::vector<KeyStroke> typed = Keys(600);
  console.Type(typed);
  EXPECT_EQ(TakeKeys(typed.size()), typed);

  server->Beep();
  EXPECT_TRUE(Eventually([&] { return console.Beeps() == 1; }));
}

// The sysop pastes and detaches at once: what was typed before Ctrl-] still reaches the door.
TEST_F(ConsoleServerTest, KeysTypedBeforeTheConsoleLeavesStillGoIn) {
  std::vector<KeyStroke> typed = Keys(300);
  {
    AttachedConsole console(path);
    ASSERT_EQ(console.AttachError(), std::nullopt);
    console.Type(typed);
    console.Type({ConsoleClient::kDetachKey});
    const std::optional<ConsoleClient::Outcome> outcome = console.WaitForEnd();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, ConsoleClient::End::kDetached);
  }
  EXPECT_EQ(TakeKeys(typed.size()), typed);
  // The door runs on and the next console is served.
  AttachedConsole next(path);
  ASSERT_EQ(next.AttachError(), std::nullopt);
  PutCell(memory, 5, 5, 'N');
  EXPECT_TRUE(Eventually([&] { return CharacterAt(next.client().Video(), 5, 5) == 'N'; }));
}

// One console at a time: the newest takes over once it has said hello. A connection that says
// nothing (another door checking whether the socket is alive) takes nothing from anyone.
TEST_F(ConsoleServerTest, ANewConsoleTakesOverAndASilentConnectionDoesNot) {
  AttachedConsole first(path);
  ASSERT_EQ(first.AttachError(), std::nullopt);
  RawConnection(path).Close();
  RawConnection silent(path);
  PutCell(memory, 1, 1, 'F');
  EXPECT_TRUE(Eventually([&] { return CharacterAt(first.client().Video(), 1, 1) == 'F'; }));

  AttachedConsole second(path);
  ASSERT_EQ(second.AttachError(), std::nullopt);
  const std::optional<ConsoleClient::Outcome> outcome = first.WaitForEnd();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->end, ConsoleClient::End::kGoodbye);
  EXPECT_EQ(outcome->text, "another console took over");
  EXPECT_TRUE(Eventually([&] { return CharacterAt(second.client().Video(), 1, 1) == 'F'; }));
  second.Type({{'k', 0x25}});
  EXPECT_EQ(TakeKeys(1), (std::vector<KeyStroke>{{'k', 0x25}}));
}

// Consoles attaching at once: one has the door's hello, and so counts itself attached, when the
// next comes in before the door has read its own hello. It is let go, and hears why.
TEST_F(ConsoleServerTest, AConsoleLetGoBeforeItsHelloIsReadHearsWhy) {
  RawConnection early(path);
  ASSERT_TRUE(early.ReadUntil(MessageType::kHello)) << "the door said hello";
  AttachedConsole next(path);
  ASSERT_EQ(next.AttachError(), std::nullopt);
  const std::optional<Message> goodbye = early.ReadUntil(MessageType::kGoodbye);
  ASSERT_TRUE(goodbye) << "the early one was let go without a word";
  EXPECT_EQ(goodbye->payload, "another console took over");
  EXPECT_TRUE(early.Closed());
  PutCell(memory, 2, 2, 'N');
  EXPECT_TRUE(Eventually([&] { return CharacterAt(next.client().Video(), 2, 2) == 'N'; }));
}

// A console that reads slowly has its socket full of screens when the next one takes over: the
// goodbye waits behind them and still reaches it.
TEST_F(ConsoleServerTest, AConsoleTakenOverWithAFullSocketHearsWhy) {
  RawConnection slow(path);
  slow.Send(MessageType::kHello, EncodeConsoleHello());
  // Screens go out until the socket holds no more: then what it holds stops growing, however
  // the screen changes.
  int held = -1;
  int unchanged = 0;
  for (int change = 0; unchanged < 5; ++change) {
    PutCell(memory, 3, 3, static_cast<std::uint8_t>('0' + change % 10));
    std::this_thread::sleep_for(20ms);  // more than a frame: a screen is due at each change
    int waiting = 0;
    ASSERT_EQ(ioctl(slow.Fd(), FIONREAD, &waiting), 0);
    unchanged = waiting == held ? unchanged + 1 : 0;
    held = waiting;
  }
  AttachedConsole next(path);
  ASSERT_EQ(next.AttachError(), std::nullopt);
  const std::optional<Message> goodbye = slow.ReadUntil(MessageType::kGoodbye);
  ASSERT_TRUE(goodbye) << "the goodbye was lost behind the screens";
  EXPECT_EQ(goodbye->payload, "another console took over");
  EXPECT_TRUE(slow.Closed());
}

TEST_F(ConsoleServerTest, RefusesWhatIsNotAConsoleOfThisVersionWithAGoodbye) {
  std::string laterHello(kMagic);
  laterHello += std::string("\x02\x00", 2);
  std::string keys;
  AppendMessage(keys, MessageType::kKeys, "a\x1e");
  std::string tooMany;
  AppendMessage(tooMany, MessageType::kHello, EncodeConsoleHello());
  AppendMessage(tooMany, MessageType::kKeys, std::string(2 * (kMostKeysPerMessage + 1), 'k'));
  std::string screen;
  AppendMessage(screen, MessageType::kHello, EncodeConsoleHello());
  AppendMessage(screen, MessageType::kScreen, "");
  const struct {
    const char* name;
    std::string bytes;
    std::string goodbye;
  } rows[] = {
      {"another version",
       [&] {
         std::string bytes;
         AppendMessage(bytes, MessageType::kHello, laterHello);
         return bytes;
       }(),
       "this door speaks console protocol 1; the console speaks 2"},
      {"keys before the hello", keys, "a console begins with its hello"},
      {"an unknown type", std::string("\x63\x00\x00", 3), "a message of unknown type 99"},
      {"too many keys at once", tooMany, "a key message of 514 bytes"},
      {"a screen from the console", screen, "a console sends only keys after its hello"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RawConnection connection(path);
    connection.SendBytes(row.bytes);
    const std::optional<Message> goodbye = connection.ReadUntil(MessageType::kGoodbye);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->payload, row.goodbye);
    EXPECT_TRUE(connection.Closed());
  }
  EXPECT_FALSE(keyboard.Ready()) << "nothing from them reached the door";
}

// A console that never reads: the door goes on changing its screen, at most a few screens wait
// in the socket, and the next console gets the latest one.
TEST_F(ConsoleServerTest, AConsoleThatReadsNothingNeverHoldsTheDoorUp) {
  RawConnection stuck(path);
  stuck.Send(MessageType::kHello, EncodeConsoleHello());
  for (int change = 0; change < 60; ++change) {
    PutCell(memory, 3, 3, static_cast<std::uint8_t>('0' + change % 10));
    std::this_thread::sleep_for(5ms);  // lets screens go out; a slow run only sends fewer
  }
  PutCell(memory, 3, 3, 'L');
  int waiting = 0;
  ASSERT_EQ(ioctl(stuck.Fd(), FIONREAD, &waiting), 0);
  const int screenBytes = static_cast<int>(kHeaderSize + 5 + 25 * 160);
  EXPECT_LE(waiting, 8 * screenBytes) << "screens pile up for a console that reads nothing";

  AttachedConsole next(path);
  ASSERT_EQ(next.AttachError(), std::nullopt);
  EXPECT_TRUE(Eventually([&] { return CharacterAt(next.client().Video(), 3, 3) == 'L'; }));
  server->Stop();  // returns although a socket is full
  EXPECT_FALSE(PathExists(path));
}

TEST_F(ConsoleServerTest, TheEndSendsTheFinalScreenAndSaysTheDoorHasEnded) {
  AttachedConsole console(path);
  ASSERT_EQ(console.AttachError(), std::nullopt);
  PutCell(memory, 0, 0, '1');
  ASSERT_TRUE(Eventually([&] { return CharacterAt(console.client().Video(), 0, 0) == '1'; }));
  PutCell(memory, 12, 40, 'E');
  server->Stop();
  const std::optional<ConsoleClient::Outcome> outcome = console.WaitForEnd();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->end, ConsoleClient::End::kGoodbye);
  EXPECT_EQ(outcome->text, "the door has ended");
  EXPECT_EQ(CharacterAt(console.client().Video(), 12, 40), 'E');
  EXPECT_FALSE(PathExists(path));

  ConsoleClient late;
  EXPECT_EQ(FailureOf(late.Attach(path, kPatience)),
            path + ": no such socket (is a door running with PC_CONSOLE=socket:" + path + "?)");
}

}  // namespace
}  // namespace pc::console
