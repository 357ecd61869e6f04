// Flow control both ways: XON and XOFF in software, the modem lines in hardware.
#include <gtest/gtest.h>

#include <string>

#include "tests/serial/driver_fixture.h"
#include "tests/support/case_name.h"

namespace {

using serial::PortRecord;
using serial_test::DriverOnMachine;

// Checks how the serial driver stops and restarts the byte stream in each direction, pacing the
// caller when the input ring fills and holding its own output when told to wait. Bytes, XON, XOFF
// and line levels are fed in from the caller's side through Caller and Cts, while Take empties the
// input ring to bring the count back under the low mark. The checks then look at what left on the
// line, the modem control lines and the fields of the port record. Reading the sent text also uses
// it up, so an expected empty string means nothing new since the last look. The parameterized part
// at the end covers which marks and flags are accepted.
constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kMcr = 4;
const std::string kXon = "\x11", kXoff = "\x13";

class FlowTest : public testing::Test {
 protected:
  void SetUp() override { port = m.Open(1, 200, 200); }
  // The push only puts bytes on the line; Deliver is what lets the driver take them in, so a check
  // made between the two would still see the old state.
  void Caller(const std::string& bytes) {
    m.Line(1).Push(bytes);
    m.Deliver();
  }
  void Take(int n) {
    std::uint8_t ch = 0;
    for (int i = 0; i < n; ++i) m.driver.GetChar(*port, ch);
  }
  // CTS is the only input that varies. DSR and DCD stay up, so a change in what is sent can only
  // come from CTS.
  void Cts(bool up) {
    m.Line(1).SetInputs({.cts = up, .dsr = true, .ri = false, .dcd = true});
    m.Deliver();
  }

  DriverOnMachine m;
  PortRecord* port = nullptr;
};

// Mode bit 01h paces the caller. The marks compare differently: XOFF goes out when a byte arrives
// with 100 already waiting, XON only once fewer than 20 remain. With 103 stored, taking 83 leaves
// 20 and sends nothing; one more leaves 19 and sends XON.
TEST_F(FlowTest, PacingTheCallerSendsOneXoffAtTheHighMarkAndXonBelowTheLowMark) {
  m.driver.SetSoftwareFlow(*port, true, 100, 20, 0x01);
  ASSERT_EQ(m.driver.status, 0);
  Caller(std::string(100, 'a'));
  EXPECT_EQ(m.Sent(1), "") << "100 waiting, but the count is taken before each byte";
  Caller("bcd");
  EXPECT_EQ(m.Sent(1), kXoff) << "one XOFF for the 101st byte, none after";
  // State 3 means pacing is on and the caller is stopped; it falls back to 1 once the XON is out.
  EXPECT_EQ(m.driver.SoftwareFlowState(*port), 3);
  Take(83);
  EXPECT_EQ(m.Sent(1), "") << "20 still waiting";
  Take(1);
  EXPECT_EQ(m.Sent(1), kXon);
  EXPECT_EQ(m.driver.SoftwareFlowState(*port), 1);
}

// Mode bit 02h obeys the caller. PutChar still accepts bytes during the hold and they wait in the
// output ring, so the XON alone releases "held" in order, with no further PutChar.
TEST_F(FlowTest, ObeyingTheCallerHoldsOutputOnXoffAndNeitherByteIsStored) {
  m.driver.SetSoftwareFlow(*port, true, 0, 0, 0x02);
  ASSERT_EQ(m.driver.status, 0) << "the marks are not tested without bit 01h";
  Caller("x" + kXoff + "y");
  EXPECT_EQ(m.Received(*port), "xy");
  for (const char c : std::string("held")) m.driver.PutChar(*port, c);
  EXPECT_EQ(m.Sent(1), "");
  // Bit 2 of txHold is the software hold; the CTS test sees 1 for the hardware one.
  EXPECT_EQ(port->txHold, 2);
  EXPECT_EQ(m.driver.SoftwareFlowState(*port), 2);
  Caller(kXon);
  EXPECT_EQ(m.Sent(1), "held");
  EXPECT_EQ(m.Received(*port), "");
}

TEST_F(FlowTest, WithoutObeyingXonAndXoffAreStoredLikeAnyByte) {
  Caller(kXoff + kXon);
  EXPECT_EQ(m.Received(*port), kXoff + kXon);
}

// Equal characters are refused and 11h and 13h stay in force, yet the resume flag still acts, so
// the waiting q goes out. The XON character is the first argument and the XOFF character the
// second.
TEST_F(FlowTest, SetFlowCharsWithResumeReleasesOutputEvenWhenTheCharactersAreEqual) {
  m.driver.SetSoftwareFlow(*port, true, 0, 0, 0x02);
  Caller(kXoff);
  m.driver.PutChar(*port, 'q');
  EXPECT_EQ(m.Sent(1), "");
  m.driver.SetFlowChars(*port, 'A', 'A', true);
  EXPECT_EQ(m.Sent(1), "q");
  EXPECT_EQ(port->xonChar, 0x11);
  EXPECT_EQ(port->xoffChar, 0x13);
  m.driver.SetFlowChars(*port, 'N', 'F', false);
  Caller("Fa");
  m.driver.PutChar(*port, 'r');
  EXPECT_EQ(m.Sent(1), "") << "F is the XOFF now";
  Caller("N");
  EXPECT_EQ(m.Sent(1), "r");
  EXPECT_EQ(m.Received(*port), "a");
}

TEST_F(FlowTest, FlushingTheInputSendsXonThroughTheRing) {
  // Flushing both rings at once keeps the XON the input flush queues.
  for (const bool alsoOutput : {false, true}) {
    SCOPED_TRACE(alsoOutput);
    m.driver.SetSoftwareFlow(*port, true, 10, 10, 0x01);
    // Twelve bytes pass the mark of 10 from an empty ring. The second round relies on the flush
    // before it having emptied the ring and cleared xoffSent, or no new XOFF would appear.
    Caller(std::string(12, 'a'));
    EXPECT_EQ(m.Sent(1), kXoff);
    m.driver.FlushBuffers(*port, true, alsoOutput);
    EXPECT_EQ(m.Sent(1), kXon);
    EXPECT_FALSE(port->xoffSent);
  }
}

TEST_F(FlowTest, HardwarePacingDropsRtsAtTheHighMarkAndRaisesItBelowTheLowMark) {
  m.driver.SetModemControl(*port, true, true);
  m.driver.SetHardwareFlow(*port, true, 50, 20, 0x02);
  ASSERT_EQ(m.driver.status, 0);
  Caller(std::string(51, 'a'));
  EXPECT_FALSE(m.Line(1).Rts());
  EXPECT_TRUE(m.Line(1).Dtr());
  // 09h is DTR (01h) plus OUT2 (08h): only the RTS bit (02h) was taken away.
  EXPECT_EQ(m.Reg(kCom1, kMcr), 0x09);
  EXPECT_EQ(m.driver.HardwareFlowState(*port), 3);
  Take(31);
  EXPECT_FALSE(m.Line(1).Rts()) << "20 waiting";
  Take(1);
  EXPECT_TRUE(m.Line(1).Rts());
  EXPECT_EQ(m.driver.HardwareFlowState(*port), 1);
}

// Switching pacing off does not raise the line. The state answers 0 even though inputHeld is still
// set, so a state of 0 does not tell that DTR is up.
TEST_F(FlowTest, DisablingWhileTheLinesAreDroppedLeavesThemDropped) {
  m.driver.SetModemControl(*port, true, true);
  m.driver.SetHardwareFlow(*port, true, 10, 10, 0x01);
  Caller(std::string(11, 'a'));
  EXPECT_FALSE(m.Line(1).Dtr());
  m.driver.SetHardwareFlow(*port, false, 0, 0, 0);
  EXPECT_FALSE(m.Line(1).Dtr());
  EXPECT_TRUE(port->inputHeld);
  EXPECT_EQ(m.driver.HardwareFlowState(*port), 0);
}

// Flag 10h turns the sense of DTR round: it starts low, rises when the 11th byte finds 10 waiting,
// and the flush lowers it again. RTS takes no part in the pacing and stays up throughout.
TEST_F(FlowTest, FlushingTheInputPutsTheFlowLinesAtTheirAcceptingLevel) {
  m.driver.SetModemControl(*port, false, true);
  m.driver.SetHardwareFlow(*port, true, 10, 10, 0x11);  // DTR paces, accepting while low
  Caller(std::string(11, 'a'));
  EXPECT_TRUE(m.Line(1).Dtr());
  m.driver.FlushBuffers(*port, true, false);
  EXPECT_FALSE(m.Line(1).Dtr());
  EXPECT_TRUE(m.Line(1).Rts());
  EXPECT_FALSE(port->inputHeld);
}

TEST_F(FlowTest, CtsGatesSendingAndEveryModemStatusChangeRetries) {
  m.driver.SetHardwareFlow(*port, true, 10, 10, 0x08);
  Cts(false);
  for (const char c : std::string("wait")) m.driver.PutChar(*port, c);
  EXPECT_EQ(m.Sent(1), "");
  EXPECT_EQ(port->txHold, 1);
  EXPECT_EQ(m.driver.HardwareFlowState(*port), 2);
  Cts(true);
  EXPECT_EQ(m.Sent(1), "wait");
  EXPECT_EQ(port->txHold, 0);
}

TEST_F(FlowTest, CtsLowCanBeTheLevelThatSends) {
  // 88h is the CTS flag 08h plus 80h, which makes low the sending level.
  m.driver.SetHardwareFlow(*port, true, 10, 10, 0x88);
  m.driver.PutChar(*port, 'a');
  EXPECT_EQ(m.Sent(1), "") << "CTS is up";
  Cts(false);
  EXPECT_EQ(m.Sent(1), "a");
}

using testing_support::PrintTo;

struct MarkCase {
  bool hardware;
  std::uint16_t high, low;
  std::uint16_t flagsOrMode;
  std::uint16_t status;
};

// The status is left out of the name, so two rows that differ only there would clash; gtest needs
// unique names within a suite.
std::string CaseNameOf(const MarkCase& c) {
  return std::string(c.hardware ? "Hardware" : "Software") + "High" + std::to_string(c.high) +
         "Low" + std::to_string(c.low) + (c.hardware ? "Lines" : "Mode") +
         std::to_string(c.flagsOrMode);
}
class Marks : public testing::TestWithParam<MarkCase> {};

TEST_P(Marks, MustLieBetweenTenAndTheRingSizeOrNothingChanges) {
  DriverOnMachine m;
  PortRecord* port = m.Open(1, 200, 200);
  const MarkCase c = GetParam();
  if (c.hardware) {
    m.driver.SetHardwareFlow(*port, true, c.high, c.low, c.flagsOrMode);
  } else {
    m.driver.SetSoftwareFlow(*port, true, c.high, c.low, static_cast<std::uint8_t>(c.flagsOrMode));
  }
  EXPECT_EQ(m.driver.status, c.status);
  // Pacing and obeying are kept in separate hardware fields, so a refused call must leave both at
  // zero.
  const bool on =
      c.hardware ? port->flowLines != 0 || port->ctsDsrMask != 0 : port->swFlowMode != 0;
  EXPECT_EQ(on, c.status == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Marks,
    testing::Values(MarkCase{true, 200, 10, 0x01, 0}, MarkCase{true, 200, 9, 0x01, 18901},
                    MarkCase{true, 201, 10, 0x01, 18901}, MarkCase{true, 50, 60, 0x01, 18901},
                    MarkCase{true, 100, 10, 0x00, 18904}, MarkCase{false, 0, 0, 0x02, 0},
                    MarkCase{false, 0, 0, 0x01, 18901}, MarkCase{false, 200, 10, 0x03, 0},
                    MarkCase{false, 201, 10, 0x01, 18901}),
    testing_support::ByCaseName());

}  // namespace
