// Speed and framing, the modem control lines and the modem status.
#include <gtest/gtest.h>

#include "tests/serial/driver_fixture.h"
#include "tests/support/case_name.h"

namespace {

using serial::PortRecord;
using serial_test::DriverOnMachine;

// Checks that speed, framing and modem lines set through the driver arrive in the UART's
// registers, and that the driver reads them back correctly. Most tests compare three views of one
// setting: the chip's register, the port record and the values the driver hands out. The tables
// walk the limits of the divisor and the line control byte, and the single tests cover partly bad
// framing, the modem control bits and the status bytes the driver collects. Each test builds its
// own machine, so no state passes from one to the next.
constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kLcr = 3, kMcr = 4;

using testing_support::PrintTo;

// A refused row expects divisor 48, the one the test sets beforehand, and so does baud 0, which is
// accepted but means keep the present speed.
struct SpeedCase {
  std::int32_t baud;
  std::uint16_t divisor;  // as left in the latch
  std::uint16_t status;
};

std::string CaseNameOf(const SpeedCase& row) {
  return "Baud" + std::to_string(row.baud);
}
class Speeds : public testing::TestWithParam<SpeedCase> {};

// The division drops the remainder: 115200 / 110 is 1047.27, so the latch holds 1047. Speeds from
// 110 to 115200 are taken, with 109 and 115201 just outside.
TEST_P(Speeds, TheDivisorIs115200DivBaudAndOutOfRangeLeavesTheLineAlone) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  m.driver.SetLineParams(*port, 2400, 0, 7, 1);  // divisor 48, LCR 02h
  m.driver.SetLineParams(*port, GetParam().baud, 0, 8, 2);
  EXPECT_EQ(m.driver.status, GetParam().status);
  EXPECT_EQ(m.Divisor(kCom1), GetParam().divisor);
  const bool refused = GetParam().status != 0;
  // A refused speed also blocks the new framing, so LCR stays 02h. Baud 0 is no refusal: the
  // framing still changes to 07h while the speed stays 2400.
  EXPECT_EQ(m.Reg(kCom1, kLcr), refused ? 0x02 : 0x07) << "8 data bits and 2 stop bits";
  EXPECT_EQ(port->baud, refused || GetParam().baud == 0 ? 2400 : GetParam().baud);
  EXPECT_EQ(m.Line(1).BitsPerSecond(), 115200u / GetParam().divisor);
}

INSTANTIATE_TEST_SUITE_P(Limits, Speeds,
                         testing::Values(SpeedCase{109, 48, 18903}, SpeedCase{115201, 48, 18903},
                                         SpeedCase{110, 1047, 0}, SpeedCase{115200, 1, 0},
                                         SpeedCase{300, 384, 0}, SpeedCase{0, 48, 0},
                                         SpeedCase{19200, 6, 0}),
                         testing_support::ByCaseName());

struct FramingCase {
  std::uint8_t parity, dataBits, stopBits, lcr;
};

std::string CaseNameOf(const FramingCase& c) {
  return "Parity" + std::to_string(c.parity) + "Data" + std::to_string(c.dataBits) + "Stop" +
         std::to_string(c.stopBits);
}
class Framing : public testing::TestWithParam<FramingCase> {};

// The LCR byte is the sum of its parts: data bits less 5, 04h for two stop bits, and 08h, 18h, 28h
// or 38h for parity 1 to 4. Parity 3 with 5 data bits and 2 stop bits gives 28h + 00h + 04h = 2Ch.
TEST_P(Framing, TheLineControlValueIsReadBackAsTheSameFraming) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  const FramingCase f = GetParam();
  m.driver.SetLineParams(*port, 9600, f.parity, f.dataBits, f.stopBits);
  EXPECT_EQ(m.Reg(kCom1, kLcr), f.lcr);
  EXPECT_EQ(port->lineControl, f.lcr);
  std::int32_t baud = 0;
  // 9 is no valid answer for any of the three, so an output the driver failed to fill would show.
  std::uint8_t parity = 9, dataBits = 9, stopBits = 9;
  m.driver.GetLineParams(*port, baud, parity, dataBits, stopBits, true);
  EXPECT_EQ(baud, 9600);
  EXPECT_EQ(parity, f.parity);
  EXPECT_EQ(dataBits, f.dataBits);
  EXPECT_EQ(stopBits, f.stopBits);
}

INSTANTIATE_TEST_SUITE_P(Values, Framing,
                         testing::Values(FramingCase{0, 8, 1, 0x03}, FramingCase{1, 7, 1, 0x0A},
                                         FramingCase{2, 8, 1, 0x1B}, FramingCase{3, 5, 2, 0x2C},
                                         FramingCase{4, 6, 2, 0x3D}),
                         testing_support::ByCaseName());

TEST(Framing, AValueOutsideItsTableKeepsThatPartOfTheFraming) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  m.driver.SetLineParams(*port, 9600, 2, 7, 2);
  // Parity 5, 9 data bits and 3 stop bits all lie outside their tables, and baud 0 keeps the
  // speed, so the call succeeds and changes nothing.
  m.driver.SetLineParams(*port, 0, 5, 9, 3);
  EXPECT_EQ(m.driver.status, 0);
  EXPECT_EQ(m.Reg(kCom1, kLcr), 0x1E) << "even parity, 7 data bits, 2 stop bits as before";
  // Each part is judged by itself: parity 0 and 1 stop bit are taken, while 4 data bits is ignored
  // and the 7 stays.
  m.driver.SetLineParams(*port, 0, 0, 4, 1);
  EXPECT_EQ(m.Reg(kCom1, kLcr), 0x02);
}

struct ReadBackCase {
  std::uint16_t divisor;
  std::uint8_t lcr;
  std::int32_t baud;
  std::uint8_t parity, dataBits, stopBits;
};

// Only the divisor goes into the name, so every row needs a different one.
std::string CaseNameOf(const ReadBackCase& row) {
  return "Divisor" + std::to_string(row.divisor);
}
class ReadBack : public testing::TestWithParam<ReadBackCase> {};

// Divisor 0 reads back as 115200 instead of dividing by zero. LCR 10h has the even-parity bit set
// but not the parity enable bit 08h, so it decodes as no parity.
TEST_P(ReadBack, FromTheHardwareDecodesTheLatchAndLineControl) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  const ReadBackCase r = GetParam();
  // Bit 80h of LCR maps the divisor latch onto offsets 0 and 1. These writes go round the driver,
  // so its record cannot know the new values until it reads the chip.
  m.Out(kCom1 + kLcr, 0x80);
  m.Out(kCom1 + 0, static_cast<std::uint8_t>(r.divisor & 0xFF));
  m.Out(kCom1 + 1, static_cast<std::uint8_t>(r.divisor >> 8));
  m.Out(kCom1 + kLcr, r.lcr);
  std::int32_t baud = 0;
  std::uint8_t parity = 9, dataBits = 9, stopBits = 9;
  m.driver.GetLineParams(*port, baud, parity, dataBits, stopBits, true);
  EXPECT_EQ(baud, r.baud);
  EXPECT_EQ(parity, r.parity);
  EXPECT_EQ(dataBits, r.dataBits);
  EXPECT_EQ(stopBits, r.stopBits);
  EXPECT_EQ(port->baud, r.baud);
  EXPECT_EQ(m.Reg(kCom1, kLcr), r.lcr) << "put back";
  m.driver.GetLineParams(*port, baud, parity, dataBits, stopBits, false);
  EXPECT_EQ(baud, r.baud) << "the record now holds it";
}

INSTANTIATE_TEST_SUITE_P(Values, ReadBack,
                         testing::Values(ReadBackCase{12, 0x1B, 9600, 2, 8, 1},
                                         ReadBackCase{1047, 0x03, 110, 0, 8, 1},
                                         ReadBackCase{0, 0x03, 115200, 0, 8, 1},
                                         ReadBackCase{3, 0x10, 38400, 0, 5, 1},
                                         ReadBackCase{6, 0x3F, 19200, 4, 8, 2}),
                         testing_support::ByCaseName());

TEST(ModemLines, SetDtrAndSetRtsEachKeepTheOtherAndOut2) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  m.driver.SetModemControl(*port, true, true);
  m.driver.SetDTR(*port, false);
  // 0Ah is OUT2 (08h) plus RTS (02h). On a PC, OUT2 lets the UART's interrupt through, so losing
  // it here would silence the port.
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x0A);
  EXPECT_FALSE(m.Line(1).Dtr());
  EXPECT_TRUE(m.Line(1).Rts());
  m.driver.SetRTS(*port, false);
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x08);
  m.driver.SetDTR(*port, true);
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x09);
  bool dtr = false, rts = true;
  m.driver.GetModemControl(*port, dtr, rts);
  EXPECT_TRUE(dtr);
  EXPECT_FALSE(rts);
  EXPECT_EQ(port->modemControl, 0x09);
}

TEST(ModemStatus, CarrierDetectClearsNothingAndAMaskClearsTheChangeFlags) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  EXPECT_TRUE(m.driver.CarrierDetect(*port));
  m.Line(1).SetInputs({.cts = true, .dsr = true, .ri = false, .dcd = false});
  m.Deliver();
  EXPECT_EQ(port->modemStatus, 0x38) << "DCD dropped: its change flag is kept";
  EXPECT_FALSE(m.driver.CarrierDetect(*port));
  EXPECT_EQ(m.driver.ModemStatus(*port), 0x38);
  // The answer is the value before masking; the mask F0h then keeps the four line levels and drops
  // the change flags, leaving 30h.
  EXPECT_EQ(m.driver.ReadModemStatus(*port, 0xF0), 0x38);
  EXPECT_EQ(m.driver.ModemStatus(*port), 0x30);
  m.Line(1).SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
  m.Deliver();
  // A9h is DCD (80h) and DSR (20h) up, plus the change flags of DCD (08h) and CTS (01h).
  EXPECT_EQ(port->modemStatus, 0xA9) << "both changes kept";
  EXPECT_TRUE(m.driver.CarrierDetect(*port));
}

TEST(LineStatus, ReadLineStatusReplacesWhatWasCollected) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1);
  port->lineStatus = 0x0E;
  // 60h is the chip's idle transmitter. Merging it with the collected 0Eh would give 6Eh, so the
  // old error bits must be gone.
  EXPECT_EQ(m.driver.ReadLineStatus(*port), 0x60);
  EXPECT_EQ(port->lineStatus, 0x60);
}

}  // namespace
