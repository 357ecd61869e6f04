#include "pc/lines/line_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <future>
#include <optional>
#include <thread>

#include "pc/lines/line_factory.h"
#include "pc/lines/stream_line.h"
#include "pc/lines/telnet_codec.h"
#include "tests/pc/lines/line_wait.h"
#include "tests/support/listening_port.h"

namespace pc {
namespace {

using testing::Bytes;
using testing::kHangGuard;
using testing::LineRig;
using testing::LineView;
using testing::ReadFromPeer;
using testing::WriteToPeer;

// Returns a connected socket or -1 with errno set.
int Dial(std::uint16_t port, int receiveBuffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A raw line over a real loopback connection; `caller` is the caller's end. Small kernel
// buffers make a connection that fills at once when the caller does not read.
class RawCallerTest : public ::testing::Test {
 protected:
  void SetUp() override { Connect(0); }
  void Connect(int receiveBuffer, LineCoding coding = {}) {
    rig = std::make_unique<LineRig>();
    auto listener = TcpListener::Open("127.0.0.1", 0);
    ASSERT_TRUE(listener) << listener.error().message;
    caller = Dial((*listener)->Port(), receiveBuffer);
    ASSERT_GE(caller, 0);
    const Result<int> taken = (*listener)->Accept({});
    ASSERT_TRUE(taken) << taken.error().message;
    const int accepted = *taken;
    if (receiveBuffer > 0) {
      setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    rig->Start(MakeSocketLine(rig->Loop(), accepted, coding, true));
  }
  void Reconnect(int receiveBuffer, LineCoding coding = {}) {
    rig.reset();
    if (caller >= 0) close(caller);
    Connect(receiveBuffer, coding);
  }
  void TearDown() override {
    rig.reset();
    if (caller >= 0) close(caller);
  }
  SerialLine& line() { return rig->Line(); }

  int caller = -1;
  std::unique_ptr<LineRig> rig;
};

TEST_F(RawCallerTest, BytesPassBothWaysUntouched) {
  const std::vector<std::uint8_t> sent = Pattern(200000);
  auto reading = std::async(std::launch::async, [&] { return ReadFromPeer(caller, sent.size()); });
  ASSERT_TRUE(rig->SendAll(sent));
  EXPECT_EQ(reading.get(), sent);

  const std::vector<std::uint8_t> typed = {'h', 'i', 0xFF, 0x00, '\r', 0x1B};
  WriteToPeer(caller, typed);
  LineView view;
  ASSERT_TRUE(
      rig->WaitFor(view, [&](const LineView& v) { return v.received.size() >= typed.size(); }));
  EXPECT_EQ(view.received, typed);
  EXPECT_EQ(view.inputs, (ModemInputs{true, true, false, true}));
}

TEST_F(RawCallerTest, HangUpDropsTheCarrierAndLaterSendsGoNowhere) {
  struct Case {
    const char* how;
    bool reset;
  };
  for (const Case c : {Case{"close", false}, Case{"reset", true}}) {
    SCOPED_TRACE(c.how);
    Reconnect(0);
    if (c.reset) {
      const linger abort{1, 0};
      setsockopt(caller, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(caller);
    caller = -1;
    // Sending at once, before the line has seen the hang-up, runs into a broken pipe: no
    // SIGPIPE may end the program, and Send must not wait for a reader that is gone.
    ASSERT_TRUE(rig->SendAll(Pattern(256 * 1024)));
    LineView view;
    ASSERT_TRUE(rig->WaitFor(view, [](const LineView& v) { return !v.inputs.dcd; }));
    EXPECT_EQ(view.inputs, ModemInputs{});
    ASSERT_TRUE(rig->SendAll(Pattern(256 * 1024)));
    EXPECT_EQ(line().Inputs(), ModemInputs{});  // the carrier stays down
    rig->End();
  }
}

// A modem's carrier drops when the call does, not once the last byte has been taken.
TEST_F(RawCallerTest, AHangUpDropsTheCarrierWhileInputStillWaits) {
  WriteToPeer(caller, Pattern(1000));
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  while (line().WireBytesWaiting() < 1000 && std::chrono::steady_clock::now() < giveUp) {
    rig->Serve();
  }
  close(caller);
  caller = -1;
  while (line().Inputs().dcd && std::chrono::steady_clock::now() < giveUp) rig->Serve();
  EXPECT_FALSE(line().Inputs().dcd);
  EXPECT_EQ(line().WireBytesWaiting(), 1000u) << "what came before the hang-up still waits";
}

// A caller sending as fast as the connection allows fills the line's buffer and then waits on
// the connection: nothing is lost, nothing grows without bound.
TEST_F(RawCallerTest, AFloodingCallerIsPushedBackAndLosesNothing) {
  const int flags = fcntl(caller, F_GETFL);
  fcntl(caller, F_SETFL, flags | O_NONBLOCK);
  const std::vector<std::uint8_t> pattern = Pattern(1 << 20);
  std::size_t written = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Until the connection refuses more: the line has stopped reading.
  for (int refusals = 0; refusals < 50 && std::chrono::steady_clock::now() < giveUp;) {
    const ssize_t n =
        write(caller, pattern.data() + written % pattern.size(),
              std::min<std::size_t>(65536, pattern.size() - written % pattern.size()));
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      refusals = 0;
    } else {
      ++refusals;
      rig->Serve();
    }
    rig->Serve();
  }
  EXPECT_LE(line().WireBytesWaiting(), StreamTransport::kInputLimit);
  EXPECT_LT(written, 64u << 20) << "the connection pushed back";

  // Taken slowly, everything arrives in order.
  std::size_t taken = 0;
  bool inOrder = true;
  fcntl(caller, F_SETFL, flags);
  LineView view;
  ASSERT_TRUE(rig->WaitFor(view, [&](const LineView& v) {
    for (; taken < v.received.size(); ++taken) {
      inOrder = inOrder && v.received[taken] == pattern[taken % pattern.size()];
    }
    return taken >= written;
  }));
  EXPECT_TRUE(inOrder);
}

// The door's bytes wait in a bounded buffer; once it is full the line has no room, and the
// UART holds its transmitter.
TEST_F(RawCallerTest, ACallerWhoDoesNotReadFillsTheLineThenItHasNoRoom) {
  Reconnect(4096);
  std::size_t sent = 0;
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (!line().CanSend()) {
      for (int round = 0; round < 20 && !line().CanSend(); ++round) rig->Serve();
      if (!line().CanSend()) break;
    }
    line().Send(static_cast<std::uint8_t>(sent++));
  }
  EXPECT_FALSE(line().CanSend());
  EXPECT_LT(sent, StreamTransport::kOutputLimit + (4u << 20))
      << "the line's own buffer, then the kernel's";
  // The caller reads again: room again, and every byte arrives in order.
  auto reading = std::async(std::launch::async, [&] { return ReadFromPeer(caller, sent); });
  while (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) rig->Serve();
  const std::vector<std::uint8_t> got = reading.get();
  ASSERT_EQ(got.size(), sent);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<std::uint8_t>(i));
  EXPECT_TRUE(line().CanSend());
}

// A program that waits for room with interrupts off (the driver's wait for THRE) lets no loop
// run: the full line still finds room once the caller reads again.
TEST_F(RawCallerTest, AFullLineFindsRoomWhenAskedWithoutTheLoop) {
  Reconnect(4096);
  std::size_t sent = 0;
  for (int round = 0; round < 20 || line().CanSend();) {
    if (line().CanSend()) {
      line().Send(static_cast<std::uint8_t>(sent++));
      round = 0;
    } else {
      ++round;
      rig->Serve();
    }
  }
  auto reading = std::async(std::launch::async, [&] { return ReadFromPeer(caller, sent); });
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  while (!line().CanSend() && std::chrono::steady_clock::now() < giveUp) {
  }
  EXPECT_TRUE(line().CanSend());
  while (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) rig->Serve();
  EXPECT_EQ(reading.get().size(), sent);
}

TEST_F(RawCallerTest, FinishDeliversEverythingSentJustBeforeIt) {
  const std::vector<std::uint8_t> sent = Pattern(3 * 1024 * 1024 / 2);
  auto reading = std::async(std::launch::async, [&] { return ReadFromPeer(caller, SIZE_MAX); });
  ASSERT_TRUE(rig->SendAll(sent));
  rig->End();
  EXPECT_EQ(reading.get(), sent);  // everything, then the end of the stream
}

TEST_F(RawCallerTest, FinishGivesUpOnACallerWhoDoesNotRead) {
  Reconnect(4096);
  std::vector<std::uint8_t> sent;
  while (line().CanSend()) {
    sent.push_back(static_cast<std::uint8_t>(sent.size() * 7));
    line().Send(sent.back());
  }
  rig->End();  // returns although the caller never reads
  // What got through is a prefix of what was sent, then the end of the stream.
  const std::vector<std::uint8_t> got = ReadFromPeer(caller, SIZE_MAX);
  EXPECT_LE(got.size(), sent.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin()));
}

// A telnet caller asking for options without reading our answers gets no more answers than
// the output's bound holds; its requests then wait on the connection, the UART taking nothing
// more.
TEST_F(RawCallerTest, TelnetAnswersToACallerWhoDoesNotReadStayBounded) {
  Reconnect(4096, LineCoding{TelnetMode::kNegotiate, false, false});
  using namespace telnet;
  std::vector<std::uint8_t> requests;
  for (int i = 0; i < 4096; ++i) requests.insert(requests.end(), {kIac, kDo, 24, kIac, kWill, 31});
  const int flags = fcntl(caller, F_GETFL);
  fcntl(caller, F_SETFL, flags | O_NONBLOCK);
  std::size_t written = 0;
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  // Until the connection refuses more for a while: the line has stopped reading.
  for (int refusals = 0; refusals < 50 && std::chrono::steady_clock::now() < giveUp;) {
    const ssize_t n = write(caller, requests.data() + written % requests.size(),
                            requests.size() - written % requests.size());
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      refusals = 0;
    } else {
      ++refusals;
    }
    rig->Serve();
    while (const auto arrival = line().Receive()) {
      ASSERT_FALSE(arrival->hasCharacter) << "no request became data";
    }
  }
  EXPECT_LT(written, 256u << 20) << "the caller was pushed back";
  // The UART took every request whose answer had room (asking for room would try the
  // connection, which may take some again).
  EXPECT_EQ(line().WireBytesWaiting(), 0u) << "the next request waits for room for its answer";
}

// A break travels as telnet's BRK on a telnet connection, both ways, and as nothing on a raw
// one.
TEST_F(RawCallerTest, ABreakIsTelnetsBrk) {
  Reconnect(0, LineCoding{TelnetMode::kPassive, false, false});
  using namespace telnet;
  WriteToPeer(caller, {'a', kIac, kBrk, 'b'});
  LineView view;
  ASSERT_TRUE(rig->WaitFor(view, [](const LineView& v) { return v.characters.size() >= 3; }));
  EXPECT_EQ(view.characters,
            (std::vector<LineCharacter>{{'a', 0}, {0x00, line_error::kBreak}, {'b', 0}}));
  line().SetBreak(true);
  line().SetBreak(false);
  ASSERT_TRUE(rig->SendAll(Bytes("x")));
  EXPECT_EQ(ReadFromPeer(caller, 3), (std::vector<std::uint8_t>{kIac, kBrk, 'x'}));

  Reconnect(0);
  line().SetBreak(true);
  line().SetBreak(false);
  ASSERT_TRUE(rig->SendAll(Bytes("y")));
  EXPECT_EQ(ReadFromPeer(caller, 1), Bytes("y"));
}

// The port this test program listens on, once it does; nothing after the guard's time.
std::optional<std::uint16_t> OwnListeningPort() {
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  for (;;) {
    if (const auto port = testing_support::ListeningTcpPort(getpid())) return port;
    if (std::chrono::steady_clock::now() > giveUp) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(TcpListenLineTest, LetsOneTelnetCallerInAndNoOther) {
  // Port 0: the line listens on any free port, so no other program may have it.
  ComPortConfig config;
  ASSERT_TRUE(ParseComPort("tcp-listen:0", config));
  LineRig rig;
  auto opening = std::async(std::launch::async, [&] {
    auto line = OpenSerialLine(config, rig.Host());
    EXPECT_TRUE(line) << line.error().message;
    return line ? std::move(*line) : nullptr;
  });
  const std::optional<std::uint16_t> port = OwnListeningPort();
  ASSERT_TRUE(port) << "the line does not listen";
  const int caller = Dial(*port);
  ASSERT_GE(caller, 0);
  std::unique_ptr<SerialLine> opened = opening.get();
  ASSERT_TRUE(opened);
  rig.Start(std::move(opened));
  rig.Line().Flush();

  using namespace telnet;
  const std::vector<std::uint8_t> offers = {
      kIac, kWill, kEcho,   kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead,
      kIac, kWill, kBinary, kIac, kDo,   kBinary};
  EXPECT_EQ(ReadFromPeer(caller, offers.size()), offers);

  // The caller agrees, asks for a terminal type we refuse, and types with Enter as CR NUL.
  WriteToPeer(caller, {kIac, kDo,   kEcho,
                       kIac, kDo,   kSuppressGoAhead,
                       kIac, kWill, kSuppressGoAhead,
                       kIac, kDo,   kBinary,
                       kIac, kWill, kBinary,
                       'h',  kIac,  kWill,
                       24,   'i',   '\r',
                       0,    kIac,  kIac});
  LineView view;
  ASSERT_TRUE(rig.WaitFor(view, [](const LineView& v) { return v.received.size() >= 4; }));
  EXPECT_EQ(view.received, (std::vector<std::uint8_t>{'h', 'i', '\r', 0xFF}));
  rig.Line().Flush();  // as the program's next idle does
  EXPECT_EQ(ReadFromPeer(caller, 3), (std::vector<std::uint8_t>{kIac, kDont, 24}));

  ASSERT_TRUE(rig.SendAll(std::vector<std::uint8_t>{'\r', 0xFF, '\n'}));
  EXPECT_EQ(ReadFromPeer(caller, 4), (std::vector<std::uint8_t>{'\r', 0xFF, 0xFF, '\n'}));

  EXPECT_EQ(testing_support::ListeningTcpPort(getpid()), std::nullopt)
      << "the listening socket is gone";
  close(caller);
}

TEST(TcpListenLineTest, AStopEndsTheWaitForACaller) {
  ComPortConfig config;
  ASSERT_TRUE(ParseComPort("tcp-listen:0", config));
  LineRig rig;
  rig.StopWaiting();
  // The stop is looked at when a signal interrupts the wait; one is sent to this thread.
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(SIGUSR2, &action, &previous);
  const pthread_t self = pthread_self();
  std::atomic<bool> done{false};
  std::thread poker([&] {
    while (!done.load()) {
      pthread_kill(self, SIGUSR2);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  auto line = OpenSerialLine(config, rig.Host());
  done = true;
  poker.join();
  sigaction(SIGUSR2, &previous, nullptr);
  ASSERT_FALSE(line);
  EXPECT_NE(line.error().message.find("stopped by a signal while waiting for a caller"),
            std::string::npos)
      << line.error().message;
}

TEST(TcpLineTest, ConnectsOutRaw) {
  auto bbs = TcpListener::Open("127.0.0.1", 0);
  ASSERT_TRUE(bbs) << bbs.error().message;
  ComPortConfig config;
  ASSERT_TRUE(ParseComPort("tcp:127.0.0.1:" + std::to_string((*bbs)->Port()), config));
  LineRig rig;
  auto line = OpenSerialLine(config, rig.Host());
  ASSERT_TRUE(line) << line.error().message;
  rig.Start(std::move(*line));
  const Result<int> taken = (*bbs)->Accept({});
  ASSERT_TRUE(taken) << taken.error().message;
  const int far = *taken;

  ASSERT_TRUE(rig.SendAll(Bytes("ATZ\r")));
  EXPECT_EQ(ReadFromPeer(far, 4), Bytes("ATZ\r"));  // no telnet offers first
  WriteToPeer(far, Bytes("OK\r\n"));
  LineView view;
  ASSERT_TRUE(rig.WaitFor(view, [](const LineView& v) { return v.received.size() >= 4; }));
  EXPECT_EQ(view.received, Bytes("OK\r\n"));
  close(far);
}

// A BBS that hands its caller's connection down gets it back as it gave it: open, its status
// flags and its socket options as they were, ready to talk on.
TEST(FdLineTest, HandsADescriptorBackAsItWasFound) {
  auto listener = TcpListener::Open("127.0.0.1", 0);
  ASSERT_TRUE(listener) << listener.error().message;
  const int caller = Dial((*listener)->Port());
  ASSERT_GE(caller, 0);
  const Result<int> taken = (*listener)->Accept({});
  ASSERT_TRUE(taken) << taken.error().message;
  const int bbs = *taken;
  const int off = 0;
  setsockopt(bbs, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
  const int flagsBefore = fcntl(bbs, F_GETFL);

  ComPortConfig config;
  ASSERT_TRUE(ParseComPort("fd:" + std::to_string(bbs) + ",telnet=passive", config));
  {
    LineRig rig;
    auto line = OpenSerialLine(config, rig.Host());
    ASSERT_TRUE(line) << line.error().message;
    rig.Start(std::move(*line));
    ASSERT_TRUE(rig.SendAll(std::vector<std::uint8_t>{'A', 0xFF, 'B'}));
    EXPECT_EQ(ReadFromPeer(caller, 4), (std::vector<std::uint8_t>{'A', 0xFF, 0xFF, 'B'}));
    WriteToPeer(caller, Bytes("key"));
    LineView view;
    ASSERT_TRUE(rig.WaitFor(view, [](const LineView& v) { return v.received.size() >= 3; }));
    EXPECT_EQ(view.received, Bytes("key"));
    rig.End();
  }
  ASSERT_GE(fcntl(bbs, F_GETFD), 0) << "the descriptor stays open";
  EXPECT_EQ(fcntl(bbs, F_GETFL), flagsBefore);
  int noDelay = -1;
  socklen_t length = sizeof noDelay;
  getsockopt(bbs, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
  EXPECT_EQ(noDelay, 0);
  // The BBS and its caller go on talking both ways.
  WriteToPeer(bbs, Bytes("menu"));
  EXPECT_EQ(ReadFromPeer(caller, 4), Bytes("menu"));
  WriteToPeer(caller, Bytes("q"));
  EXPECT_EQ(ReadFromPeer(bbs, 1), Bytes("q"));
  close(bbs);
  close(caller);
}

TEST(FdLineTest, AHandedDownSocketsHangUpDropsTheCarrier) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ComPortConfig config;
  ASSERT_TRUE(ParseComPort("fd:" + std::to_string(pair[0]), config));
  LineRig rig;
  auto line = OpenSerialLine(config, rig.Host());
  ASSERT_TRUE(line) << line.error().message;
  rig.Start(std::move(*line));
  ASSERT_TRUE(rig.SendAll(Bytes("door")));
  EXPECT_EQ(ReadFromPeer(pair[1], 4), Bytes("door"));
  close(pair[1]);
  LineView view;
  ASSERT_TRUE(rig.WaitFor(view, [](const LineView& v) { return !v.inputs.dcd; }));
  rig.End();
  EXPECT_GE(fcntl(pair[0], F_GETFD), 0) << "still the BBS's to close";
  close(pair[0]);
}

// A port bound here but listened on by nobody: connecting to it is refused, and no other program
// can take it while the socket lasts.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~RefusingPort() {
    if (fd_ >= 0) close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(OpenSerialLineTest, SaysWhyALineCannotBeOpened) {
  const RefusingPort refusing;
  ASSERT_NE(refusing.Port(), 0);
  const std::uint16_t closedPort = refusing.Port();
  const std::pair<std::string, const char*> cases[] = {
      {"tcp:127.0.0.1:" + std::to_string(closedPort), "cannot connect to 127.0.0.1:"},
      {"tcp-listen:no-such-host.invalid:23", "cannot resolve no-such-host.invalid"},
      {"fd:987", "fd:987 is not an open descriptor"},
      {"tty:/no/such/device", "cannot open /no/such/device"},
      {"tty:/dev/null", "/dev/null is not a tty"},
  };
  for (const auto& [text, reason] : cases) {
    ComPortConfig config;
    ASSERT_TRUE(ParseComPort(text, config)) << text;
    LineRig rig;
    const auto line = OpenSerialLine(config, rig.Host());
    ASSERT_FALSE(line) << text;
    EXPECT_NE(line.error().message.find(reason), std::string::npos)
        << text << " gave: " << line.error().message;
  }
}

}  // namespace
}  // namespace pc
