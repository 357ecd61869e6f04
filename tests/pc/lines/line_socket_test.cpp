#include "pc/lines/line_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

#include "pc/lines/line_factory.h"
#include "pc/lines/line_telnet.h"
#include "tests/pc/lines/line_wait.h"

namespace pc {
namespace {

using testing::Bytes;
using testing::LineView;
using testing::ReadFromPeer;
using testing::WaitOnLine;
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
  void Connect(int receiveBuffer) {
    std::string error;
    auto listener = TcpListener::Open("127.0.0.1", 0, error);
    ASSERT_TRUE(listener) << error;
    caller = Dial(listener->Port(), receiveBuffer);
    ASSERT_GE(caller, 0);
    const int accepted = listener->Accept(error);
    ASSERT_GE(accepted, 0) << error;
    if (receiveBuffer > 0) {
      setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    line = MakeSocketLine(accepted, LineCoding{});
  }
  void TearDown() override {
    line.reset();
    if (caller >= 0) close(caller);
  }

  int caller = -1;
  std::unique_ptr<SerialLine> line;
};

TEST_F(RawCallerTest, BytesPassBothWaysUntouched) {
  // One byte per call, as an interrupt handler feeds the UART.
  const std::vector<std::uint8_t> sent = Pattern(200000);
  for (const std::uint8_t byte : sent) line->Send(std::span(&byte, 1));
  EXPECT_EQ(ReadFromPeer(caller, sent.size()), sent);

  const std::vector<std::uint8_t> typed = {'h', 'i', 0xFF, 0x00, '\r', 0x1B};
  WriteToPeer(caller, typed);
  LineView view;
  ASSERT_TRUE(WaitOnLine(*line, view,
                         [&](const LineView& v) { return v.received.size() >= typed.size(); }));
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
    line.reset();
    if (caller >= 0) close(caller);
    Connect(0);
    if (c.reset) {
      const linger abort{1, 0};
      setsockopt(caller, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(caller);
    caller = -1;
    // Sending at once, before the line has seen the hang-up, runs into a broken pipe: no
    // SIGPIPE may end the program, and Send must not wait for a reader that is gone.
    const std::vector<std::uint8_t> chunk = Pattern(4096);
    for (int i = 0; i < 1024; ++i) line->Send(chunk);

    LineView view;
    ASSERT_TRUE(WaitOnLine(*line, view, [](const LineView& v) { return !v.inputs.dcd; }));
    EXPECT_EQ(view.inputs, ModemInputs{});
    for (int i = 0; i < 1024; ++i) line->Send(chunk);
    EXPECT_EQ(line->Inputs(), ModemInputs{});  // the carrier stays down
    line->Finish();
    line.reset();
  }
}

TEST_F(RawCallerTest, FinishDeliversEverythingSentJustBeforeIt) {
  const std::vector<std::uint8_t> sent = Pattern(3 * 1024 * 1024 / 2);
  auto reading = std::async(std::launch::async, [&] { return ReadFromPeer(caller, SIZE_MAX); });
  for (std::size_t at = 0; at < sent.size(); at += 1000) {
    line->Send(std::span(sent).subspan(at, std::min<std::size_t>(1000, sent.size() - at)));
  }
  line->Finish();
  line.reset();
  EXPECT_EQ(reading.get(), sent);  // everything, then the end of the stream
}

TEST_F(RawCallerTest, FinishGivesUpOnACallerWhoDoesNotRead) {
  line.reset();
  close(caller);
  Connect(4096);
  const std::vector<std::uint8_t> sent = Pattern(768 * 1024);
  line->Send(sent);
  line->Finish();  // returns although the caller never reads
  line.reset();
  // What got through is a prefix of what was sent, then the end of the stream.
  const std::vector<std::uint8_t> got = ReadFromPeer(caller, SIZE_MAX);
  EXPECT_LT(got.size(), sent.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin()));
}

TEST(TcpListenLineTest, LetsOneTelnetCallerInAndNoOther) {
  std::uint16_t port = 0;
  {
    std::string error;
    auto probe = TcpListener::Open("127.0.0.1", 0, error);
    ASSERT_TRUE(probe) << error;
    port = probe->Port();
  }
  ComPortConfig config;
  ASSERT_FALSE(ParseComPort("tcp-listen:" + std::to_string(port), config));
  auto opening = std::async(std::launch::async, [&] {
    std::string error;
    auto line = OpenSerialLine(config, error);
    EXPECT_TRUE(line) << error;
    return line;
  });
  int caller = -1;
  for (int attempt = 0; attempt < 1000 && caller < 0; ++attempt) {
    caller = Dial(port);
    if (caller < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(caller, 0);
  std::unique_ptr<SerialLine> line = opening.get();
  ASSERT_TRUE(line);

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
  ASSERT_TRUE(WaitOnLine(*line, view, [](const LineView& v) { return v.received.size() >= 4; }));
  EXPECT_EQ(view.received, (std::vector<std::uint8_t>{'h', 'i', '\r', 0xFF}));
  EXPECT_EQ(ReadFromPeer(caller, 3), (std::vector<std::uint8_t>{kIac, kDont, 24}));

  line->Send(std::vector<std::uint8_t>{'\r', 0xFF, '\n'});
  EXPECT_EQ(ReadFromPeer(caller, 4), (std::vector<std::uint8_t>{'\r', 0xFF, 0xFF, '\n'}));

  EXPECT_LT(Dial(port), 0);  // the listening socket is gone
  EXPECT_EQ(errno, ECONNREFUSED);
  close(caller);
}

TEST(TcpLineTest, ConnectsOutRaw) {
  std::string error;
  auto bbs = TcpListener::Open("127.0.0.1", 0, error);
  ASSERT_TRUE(bbs) << error;
  ComPortConfig config;
  ASSERT_FALSE(ParseComPort("tcp:127.0.0.1:" + std::to_string(bbs->Port()), config));
  auto line = OpenSerialLine(config, error);
  ASSERT_TRUE(line) << error;
  const int far = bbs->Accept(error);
  ASSERT_GE(far, 0) << error;

  line->Send(Bytes("ATZ\r"));
  EXPECT_EQ(ReadFromPeer(far, 4), Bytes("ATZ\r"));  // no telnet offers first
  WriteToPeer(far, Bytes("OK\r\n"));
  LineView view;
  ASSERT_TRUE(WaitOnLine(*line, view, [](const LineView& v) { return v.received.size() >= 4; }));
  EXPECT_EQ(view.received, Bytes("OK\r\n"));
  close(far);
}

TEST(FdLineTest, TakesOverAHandedDownSocket) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ComPortConfig config;
  ASSERT_FALSE(ParseComPort("fd:" + std::to_string(pair[0]), config));
  std::string error;
  auto line = OpenSerialLine(config, error);
  ASSERT_TRUE(line) << error;

  line->Send(Bytes("door"));
  EXPECT_EQ(ReadFromPeer(pair[1], 4), Bytes("door"));
  WriteToPeer(pair[1], Bytes("key"));
  LineView view;
  ASSERT_TRUE(WaitOnLine(*line, view, [](const LineView& v) { return v.received.size() >= 3; }));
  EXPECT_EQ(view.received, Bytes("key"));

  close(pair[1]);
  ASSERT_TRUE(WaitOnLine(*line, view, [](const LineView& v) { return !v.inputs.dcd; }));
  line.reset();
  EXPECT_LT(fcntl(pair[0], F_GETFD), 0);  // the line closed what it took over
}

TEST(OpenSerialLineTest, SaysWhyALineCannotBeOpened) {
  std::uint16_t closedPort = 0;
  {
    std::string error;
    auto probe = TcpListener::Open("127.0.0.1", 0, error);
    ASSERT_TRUE(probe) << error;
    closedPort = probe->Port();
  }
  const std::pair<std::string, const char*> cases[] = {
      {"tcp:127.0.0.1:" + std::to_string(closedPort), "cannot connect to 127.0.0.1:"},
      {"tcp-listen:no-such-host.invalid:23", "cannot resolve no-such-host.invalid"},
      {"fd:987", "fd:987 is not an open descriptor"},
      {"tty:/no/such/device", "cannot open /no/such/device"},
      {"tty:/dev/null", "/dev/null is not a tty"},
  };
  for (const auto& [text, reason] : cases) {
    ComPortConfig config;
    ASSERT_FALSE(ParseComPort(text, config)) << text;
    std::string error;
    EXPECT_FALSE(OpenSerialLine(config, error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << " gave: " << error;
  }
}

}  // namespace
}  // namespace pc
