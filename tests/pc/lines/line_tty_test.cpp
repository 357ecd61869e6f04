#include "pc/lines/line_tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "pc/lines/line_factory.h"
#include "pc/lines/parity_mark_codec.h"
#include "tests/pc/lines/line_wait.h"

namespace pc {
namespace {

using testing::Bytes;
using testing::LineRig;
using testing::LineView;
using testing::ReadFromPeer;
using testing::WriteToPeer;

// A pty stands in for the serial device: the line holds the device side, the test the other.
class TtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&far, &device, nullptr, nullptr, nullptr), 0);
    path = ttyname(device);
    Open();
  }
  void Open() {
    rig = std::make_unique<LineRig>();
    ComPortConfig config;
    ASSERT_TRUE(ParseComPort("tty:" + path, config));
    auto opened = OpenSerialLine(config, rig->Host());
    ASSERT_TRUE(opened) << opened.error().message;
    rig->Start(std::move(*opened));
  }
  void TearDown() override {
    rig.reset();
    if (far >= 0) close(far);
    close(device);
  }
  SerialLine& line() { return rig->Line(); }

  termios DeviceMode() const {
    termios mode{};
    EXPECT_EQ(tcgetattr(device, &mode), 0);
    return mode;
  }

  int far = -1;
  int device = -1;  // the test's own descriptor on the device side, to look at its mode
  std::string path;
  std::unique_ptr<LineRig> rig;
};

TEST(TtyFramingTest, LineControlBecomesTheTermiosFraming) {
  struct Case {
    std::uint32_t bitsPerSecond;
    std::uint8_t lineControl;
    speed_t speed;
    tcflag_t size;
    bool twoStop;
    bool parity;
    bool odd;
    bool stick;
  };
  const Case cases[] = {
      {9600, 0x03, B9600, CS8, false, false, false, false},   // 8N1
      {2400, 0x1A, B2400, CS7, false, true, false, false},    // 7E1
      {115200, 0x0F, B115200, CS8, true, true, true, false},  // 8O2
      {300, 0x00, B300, CS5, false, false, false, false},     // 5N1
      {1200, 0x01, B1200, CS6, false, false, false, false},   // 6N1
      {2000, 0x3B, B1800, CS8, false, true, false, true},     // space parity, nearest speed
      {56000, 0x2B, B57600, CS8, false, true, true, true},    // mark parity
      {0, 0x43, B57600, CS8, false, false, false, false},     // no divisor: speed stays
  };
  termios mode{};
  cfsetospeed(&mode, B38400);
  mode.c_cflag |= CS8 | PARENB | CREAD;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bitsPerSecond) + " LCR " + std::to_string(c.lineControl));
    ApplyFraming(c.bitsPerSecond, c.lineControl, mode);
    EXPECT_EQ(cfgetospeed(&mode), c.speed);
    EXPECT_EQ(cfgetispeed(&mode), c.speed);
    EXPECT_EQ(mode.c_cflag & CSIZE, c.size);
    EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ((mode.c_cflag & PARENB) != 0, c.parity);
    EXPECT_EQ((mode.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((mode.c_cflag & CMSPAR) != 0, c.stick);
    EXPECT_NE(mode.c_cflag & CREAD, 0u);  // the rest of the mode stays
  }
}

TEST_F(TtyLineTest, SpeedAndStopBitsReachTheDevice) {
  // A pty keeps the speed and the stop bits it is given; it always has 8 bits, no parity.
  const std::tuple<std::uint32_t, std::uint8_t, speed_t, bool> cases[] = {
      {2400, 0x03, B2400, false},
      {19200, 0x07, B19200, true},
      {100000, 0x1B, B115200, false},
  };
  for (const auto& [bitsPerSecond, lineControl, speed, twoStop] : cases) {
    line().SetFraming(bitsPerSecond, lineControl);
    const termios mode = DeviceMode();
    EXPECT_EQ(cfgetospeed(&mode), speed) << bitsPerSecond;
    EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, twoStop) << bitsPerSecond;
  }
}

TEST_F(TtyLineTest, RawBytesBothWaysAndTheCarrierWhileOpen) {
  const termios mode = DeviceMode();
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(mode.c_oflag & OPOST, 0u);
  EXPECT_NE(mode.c_cflag & CLOCAL, 0u);
  // Errors on the wire come marked, and a break is read, not turned into a signal.
  EXPECT_NE(mode.c_iflag & PARMRK, 0u);
  EXPECT_NE(mode.c_iflag & INPCK, 0u);
  EXPECT_EQ(mode.c_iflag & (IGNPAR | IGNBRK | BRKINT | ISTRIP), 0u);

  // Ctrl-C, CR and 255 arrive as they were typed (the marked form of 255 taken back to one
  // byte); LF goes out without a CR before it.
  WriteToPeer(far, {0x03, '\r', 0xFF, 0x1A});
  LineView view;
  ASSERT_TRUE(rig->WaitFor(view, [](const LineView& v) { return v.received.size() >= 4; }));
  EXPECT_EQ(view.received, (std::vector<std::uint8_t>{0x03, '\r', 0xFF, 0x1A}));
  EXPECT_TRUE(view.inputs.dcd);  // a pty has no modem lines: up while open
  EXPECT_TRUE(view.inputs.cts);
  EXPECT_TRUE(view.inputs.dsr);

  line().SetOutputs(false, false);  // nothing to drive on a pty, and no harm done
  ASSERT_TRUE(rig->SendAll(Bytes("a\nb")));
  EXPECT_EQ(ReadFromPeer(far, 3), Bytes("a\nb"));

  close(far);
  far = -1;
  ASSERT_TRUE(rig->WaitFor(view, [](const LineView& v) { return !v.inputs.dcd; }));
  ASSERT_TRUE(rig->SendAll(Bytes("gone")));  // dropped, without blocking
}

TEST_F(TtyLineTest, TheDeviceGetsItsModeBackAtTheEnd) {
  termios before{};
  {
    // The mode the device had before this test's line took it.
    rig.reset();
    ASSERT_EQ(tcgetattr(device, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    Open();
  }
  line().SetFraming(2400, 0x1A);
  EXPECT_EQ(DeviceMode().c_lflag & ICANON, 0u);
  rig.reset();
  const termios after = DeviceMode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

// The kernel's marks (PARMRK) for what went wrong on the wire, however they are split: a pty
// cannot produce them, so the decoder is driven with the bytes a serial port gives.
TEST(ParityMarkTest, MarksBecomeCharactersWithTheirErrors) {
  const std::vector<std::uint8_t> wire = {'a',  0xFF, 0x00, 'b',  0xFF, 0x00, 0x00,
                                          0xFF, 0xFF, 'c',  0xFF, 0x00, 0xFF};
  const std::vector<LineCharacter> expected = {
      {'a', 0}, {'b', line_error::kParity}, {0x00, line_error::kBreak}, {0xFF, 0},
      {'c', 0}, {0xFF, line_error::kParity}};
  for (std::size_t piece = 1; piece <= wire.size(); ++piece) {
    ParityMarkCodec decoder;
    std::vector<LineCharacter> got;
    for (std::size_t at = 0; at < wire.size(); at += piece) {
      decoder.Decode(std::span(wire).subspan(at, std::min(piece, wire.size() - at)), got);
    }
    EXPECT_EQ(got, expected) << "pieces of " << piece;
  }
}

TEST(TtyLineSpeedTest, TakesTheNearestStandardSpeed) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {1, 50},        {110, 110},     {2000, 1800},     {2200, 2400},      {14400, 9600},
      {14500, 19200}, {56000, 57600}, {115200, 115200}, {1000000, 230400},
  };
  for (const auto& [asked, given] : cases) EXPECT_EQ(NearestStandardSpeed(asked), given) << asked;
}

}  // namespace
}  // namespace pc
