#include "pc/hardware/uart_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/manual_scheduler.h"
#include "serial_machine.h"

namespace pc {
namespace {

using namespace uart;
using testing::SerialMachine;
using testing::SerialOptions;

// The register-level acceptance vectors: COM1 at 3F8h on IRQ 4, a 16550A unless said, driven
// through the port bus exactly as a driver reaches the chip.
struct Vector {
  const char* name;
  SerialOptions options;
  std::function<void(SerialMachine&)> run;
};

const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> vectors = {
      {"ResetValues",
       {},
       [](SerialMachine& m) {
         EXPECT_EQ(m.In(kIer), 0x00);
         EXPECT_EQ(m.In(kIir), 0x01);
         EXPECT_EQ(m.In(kLcr), 0x00);
         EXPECT_EQ(m.In(kMcr), 0x00);
         EXPECT_EQ(m.In(kLsr), 0x60);
       }},
      {"DivisorLatchSurvivesLcrChanges",
       {},
       [](SerialMachine& m) {
         m.Out(kLcr, 0x80);
         m.Out(kThr, 0x0C);
         m.Out(kIer, 0x00);
         m.Out(kLcr, 0x03);
         m.Out(kLcr, 0x80);
         EXPECT_EQ(m.In(kRbr), 0x0C);
         EXPECT_EQ(m.In(kIer), 0x00);
       }},
      {"IerKeepsLowNibble",
       {},
       [](SerialMachine& m) {
         m.Out(kIer, 0xFF);
         EXPECT_EQ(m.In(kIer), 0x0F);
       }},
      {"FcrE1ShowsNoBit5",
       {},
       [](SerialMachine& m) {
         m.Out(kFcr, 0xE1);
         EXPECT_EQ(m.In(kIir), 0xC1);
       }},
      {"ThreOnEnableAndClearedByIirRead",
       {},
       [](SerialMachine& m) {
         m.Out(kMcr, 0x08);
         m.Out(kIer, 0x02);
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, testing::kIrq4Bit);
         EXPECT_EQ(m.In(kIir), 0x02);
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, 0) << "the request went with the IIR read";
         EXPECT_EQ(m.In(kIir), 0x01);
         m.Out(kFcr, 0x01);  // FIFO on: the same with the FIFO bits
         m.Out(kIer, 0x00);
         m.Out(kIer, 0x02);
         EXPECT_EQ(m.In(kIir), 0xC2);
       }},
      {"IerToggleRaisesThreAgainWithNewEdge",
       {},
       [](SerialMachine& m) {
         m.Out(kMcr, 0x08);
         m.Out(kIer, 0x02);
         EXPECT_EQ(m.In(kIir), 0x02);
         EXPECT_EQ(m.In(kIir), 0x01);
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, 0) << "the line dropped with the IIR read";
         m.Out(kIer, 0x00);
         m.Out(kIer, 0x02);
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, testing::kIrq4Bit);
         EXPECT_EQ(m.In(kIir), 0x02);
       }},
      {"ReceivedDataBeforeThre",
       {},
       [](SerialMachine& m) {
         m.Out(kIer, 0x03);
         m.line().Push("a");
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0x04);
         EXPECT_EQ(m.In(kRbr), 'a');
         EXPECT_EQ(m.In(kIir), 0x02);
         EXPECT_EQ(m.In(kIir), 0x01);
       }},
      {"IerChoosesAmongThePendingSources",
       {},
       [](SerialMachine& m) {
         m.Out(kMcr, 0x08);
         m.Out(kIer, 0x03);
         m.line().Push("a");
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0x04);
         m.Out(kIer, 0x0B);  // modem status too, with nothing pending there
         EXPECT_EQ(m.In(kIir), 0x04);
         m.Out(kIer, 0x0A);  // received data off: THRE is still pending
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, testing::kIrq4Bit);
         m.Out(kIer, 0x08);
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, 0) << "nothing pending is let through";
         EXPECT_EQ(m.In(kIir), 0x01);
         m.Out(kIer, 0x09);
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, testing::kIrq4Bit);
         EXPECT_EQ(m.In(kIir), 0x04);
         m.Out(kIer, 0x0A);
         EXPECT_EQ(m.In(kIir), 0x02) << "THRE stayed pending while it was off";
       }},
      {"AllFourSourcesInPriorityOrder",
       {.timing = ReceiveTiming::kLineRateOverrunning},
       [](SerialMachine& m) {
         m.Out(kIer, 0x0F);
         m.line().Push("AB");  // two bytes unread: an overrun
         m.CharacterTimes(2);
         m.line().SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0x06);
         m.In(kLsr);
         EXPECT_EQ(m.In(kIir), 0x04);
         EXPECT_EQ(m.In(kRbr), 'B');
         EXPECT_EQ(m.In(kIir), 0x02);
         EXPECT_EQ(m.In(kIir), 0x00);
         EXPECT_EQ(m.In(kMsr), 0xA1);
         EXPECT_EQ(m.In(kIir), 0x01);
       }},
      {"OverrunWithoutFifoKeepsTheNewestByte",
       {.timing = ReceiveTiming::kLineRateOverrunning},
       [](SerialMachine& m) {
         m.line().Push("AB");
         m.CharacterTimes(2);
         EXPECT_EQ(m.In(kLsr), 0x63);
         EXPECT_EQ(m.In(kRbr), 'B');
         EXPECT_EQ(m.In(kLsr), 0x60);
       }},
      {"OverrunWithFifoKeepsTheFirstSixteen",
       {.timing = ReceiveTiming::kLineRateOverrunning},
       [](SerialMachine& m) {
         m.Out(kFcr, 0x07);
         const std::string bytes = "ABCDEFGHIJKLMNOPQ";
         m.line().Push(bytes);
         m.CharacterTimes(17);
         EXPECT_EQ(m.In(kLsr) & lsr::kOverrun, lsr::kOverrun);
         for (int i = 0; i < 16; ++i) {
           EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, lsr::kDataReady) << i;
           EXPECT_EQ(m.In(kRbr), bytes[static_cast<std::size_t>(i)]) << i;
         }
         EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, 0);
       }},
      {"TriggerLevelFourteen",
       {},
       [](SerialMachine& m) {
         m.Out(kFcr, 0xC7);
         m.Out(kIer, 0x01);
         m.line().Push("0123456789ABC");
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0xC1);
         EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, lsr::kDataReady);
         m.line().Push("D");
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0xC4);
       }},
      {"CharacterTimeoutBelowTrigger",
       {},
       [](SerialMachine& m) {
         m.Out(kFcr, 0xC7);  // trigger 14: three bytes alone never reach it
         m.Out(kIer, 0x01);
         m.line().Push("xyz");
         m.Settle();
         m.machine.AdvanceTime(4 * m.CharacterTime() - std::chrono::nanoseconds(1));
         EXPECT_EQ(m.In(kIir), 0xC1) << "not yet four character times";
         m.machine.AdvanceTime(std::chrono::nanoseconds(1));
         EXPECT_EQ(m.In(kIir), 0xCC);
         EXPECT_EQ(m.In(kRbr), 'x');
         EXPECT_EQ(m.In(kIir), 0xC1) << "a read restarts the timer";
         m.CharacterTimes(4);
         EXPECT_EQ(m.In(kIir), 0xCC);
       }},
      {"CharacterTimeoutAtTriggerOne",
       {},
       [](SerialMachine& m) {
         // With trigger 1 the bytes ask for service at once; the timeout shows over them,
         // and once read away the remaining bytes still ask.
         m.Out(kFcr, 0x07);
         m.Out(kIer, 0x01);
         m.line().Push("xyz");
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0xC4);
         m.CharacterTimes(4);
         EXPECT_EQ(m.In(kIir), 0xCC);
         EXPECT_EQ(m.In(kRbr), 'x');
         EXPECT_EQ(m.In(kIir), 0xC4);
       }},
      {"ModemDeltas",
       {},
       [](SerialMachine& m) {
         m.line().SetInputs({});
         m.Settle();
         m.In(kMsr);
         m.line().SetInputs({.cts = true});
         m.Settle();
         EXPECT_EQ(m.In(kMsr), 0x11);
         EXPECT_EQ(m.In(kMsr), 0x10);
         m.line().SetInputs({.cts = true, .ri = true});
         m.Settle();
         EXPECT_EQ(m.In(kMsr), 0x50) << "RI rising sets no delta";
         m.line().SetInputs({.cts = true});
         m.Settle();
         EXPECT_EQ(m.In(kMsr), 0x14) << "RI falling sets TERI";
         m.line().SetInputs({.cts = true, .dsr = true, .dcd = true});
         m.Settle();
         EXPECT_EQ(m.In(kMsr), 0xBA);
       }},
      {"LoopbackReturnsTheByteAndSendsNothing",
       {.pace = true},
       [](SerialMachine& m) {
         m.Out(kLcr, 0x03);
         m.Out(kMcr, 0x10);
         const auto written = m.Now();
         m.Out(kThr, 'X');
         m.AdvanceTo(written + m.CharacterTime() - std::chrono::nanoseconds(1));
         EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, 0);
         m.AdvanceTo(written + m.CharacterTime());
         EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, lsr::kDataReady);
         EXPECT_EQ(m.In(kRbr), 'X');
         EXPECT_EQ(m.line().TakeSentText(), "");
       }},
      {"LoopbackModemLines",
       {},
       [](SerialMachine& m) {
         m.Out(kMcr, 0x1A);
         EXPECT_EQ(m.In(kMsr) & 0xF0, 0x90);
         m.Out(kMcr, 0x15);
         EXPECT_EQ(m.In(kMsr) & 0xF0, 0x60);
       }},
      {"Out2GatesTheIrq",
       {},
       [](SerialMachine& m) {
         m.Out(kMcr, 0x00);
         m.Out(kIer, 0x02);
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, 0);
         m.Out(kMcr, 0x08);
         EXPECT_EQ(m.Irr() & testing::kIrq4Bit, testing::kIrq4Bit);
         EXPECT_EQ(m.In(kIir), 0x02);
       }},
  };
  return vectors;
}

TEST(UartVectorsTest, EachVectorHolds) {
  for (const Vector& vector : Vectors()) {
    SCOPED_TRACE(vector.name);
    SerialMachine m(vector.options);
    vector.run(m);
  }
}

// The variants tell themselves apart the way detection code probes them.
TEST(UartVariantsTest, FifoBitsAndScratchRegister) {
  struct Case {
    chips::uart::Variant variant;
    std::uint8_t iirWithFifo;
    bool scratch;
  } cases[] = {
      {chips::uart::Variant::k8250B, 0x01, false},
      {chips::uart::Variant::k16450, 0x01, true},
      {chips::uart::Variant::k16550, 0x81, true},
      {chips::uart::Variant::k16550A, 0xC1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.variant));
    SerialMachine m({.variant = c.variant});
    m.Out(kFcr, 0xC1);
    EXPECT_EQ(m.In(kIir), c.iirWithFifo);
    m.Out(kFcr, 0x00);
    EXPECT_EQ(m.In(kIir), 0x01);
    for (std::uint8_t value : {std::uint8_t{0x55}, std::uint8_t{0xAA}}) {
      m.Out(kScr, value);
      EXPECT_EQ(m.In(kScr) == value, c.scratch);
    }
  }
}

TEST(UartVariantsTest, AnOldChipWithoutFifoHoldsOneByte) {
  for (chips::uart::Variant variant :
       {chips::uart::Variant::k8250B, chips::uart::Variant::k16450}) {
    SerialMachine m({.variant = variant});
    m.Out(kFcr, 0x07);  // no FCR: ignored
    m.line().Push("ABC");
    std::string got;
    for (m.Settle(); m.In(kLsr) & lsr::kDataReady; m.Settle()) {
      EXPECT_EQ(m.line().Waiting(), 2u - got.size()) << "one byte at a time";
      got += static_cast<char>(m.In(kRbr));
    }
    EXPECT_EQ(got, "ABC") << "an instant line waits for room and never overruns";
    EXPECT_EQ(m.In(kLsr) & lsr::kOverrun, 0);
  }
}

TEST(UartModelTest, NothingOnTheAddressWithoutAUart) {
  Machine machine(testing::SerialConfig({}), SupplyMemoryLines());
  MachineConfig none;
  none.manualClockStart = 0;
  Machine empty(none);
  for (std::uint16_t offset = 0; offset < kRegisterCount; ++offset) {
    EXPECT_EQ(empty.Platform().ports.In(static_cast<std::uint16_t>(testing::kCom1 + offset)), 0xFF);
  }
  EXPECT_EQ(empty.Uart(0), nullptr);
  EXPECT_NE(machine.Uart(0), nullptr);
}

// An unpaced byte leaves THR at the UART's next look, as a transmitter moves it on a moment
// after the write: THRE is low in between, so its rise is a new edge for the PIC.
TEST(UartModelTest, InstantLineSendsAtTheNextLookAndThrIsFreeAgain) {
  SerialMachine m;
  m.Out(kThr, 'h');
  m.Out(kThr, 'i');
  EXPECT_EQ(m.line().TakeSentText(), "h") << "the second write's look moved the first byte";
  EXPECT_EQ(m.In(kLsr) & (lsr::kThrEmpty | lsr::kTransmitterEmpty),
            lsr::kThrEmpty | lsr::kTransmitterEmpty);
  EXPECT_EQ(m.line().TakeSentText(), "i");
}

// On a line that promises room for several characters, what leaves THR gathers in a run: it
// reaches the line when the promise is used up, at the machine's look, and before anything else
// the program does to the line, so nothing overtakes it. A line with less room promises less.
TEST(UartModelTest, AnUnpacedRunReachesTheLineInOrder) {
  SerialMachine m;
  m.line().PromiseRoom(4);
  m.line().LimitSent(2);
  for (char c : std::string("abc")) m.Out(kThr, static_cast<std::uint8_t>(c));
  m.Settle();
  EXPECT_EQ(m.In(kLsr) & lsr::kThrEmpty, 0) << "a full line holds the transmitter";
  EXPECT_EQ(m.line().TakeSentText(), "ab");
  m.line().LimitSent(std::nullopt);
  m.Settle();
  EXPECT_EQ(m.line().TakeSentText(), "c") << "the machine's look";

  for (char c : std::string("de")) m.Out(kThr, static_cast<std::uint8_t>(c));
  m.In(kLsr);
  EXPECT_EQ(m.line().TakeSentText(), "") << "within what is left of the promise";
  EXPECT_EQ(m.In(kLsr) & lsr::kTransmitterEmpty, lsr::kTransmitterEmpty);
  m.Out(kLcr, 0x43);  // a break: the run goes first
  EXPECT_TRUE(m.line().BreakOn());
  EXPECT_EQ(m.line().TakeSentText(), "de");
  m.Out(kLcr, 0x03);

  for (char c : std::string("ghijk")) m.Out(kThr, static_cast<std::uint8_t>(c));
  EXPECT_EQ(m.line().TakeSentText(), "ghij") << "the promise used up";
  m.Settle();
  EXPECT_EQ(m.line().TakeSentText(), "k");
}

TEST(UartModelTest, PacedTransmitTakesOneCharacterTimePerByte) {
  SerialMachine m({.pace = true});
  m.Out(kLcr, 0x03);  // 8N1 at 9600: ten bits
  const auto character = m.CharacterTime();
  EXPECT_EQ(character, std::chrono::nanoseconds(10 * 1000000000LL / 9600));
  const auto start = m.Now();
  m.Out(kThr, 'A');
  EXPECT_EQ(m.In(kLsr) & (lsr::kThrEmpty | lsr::kTransmitterEmpty), lsr::kThrEmpty)
      << "THR moved on to the shift register";
  m.Out(kThr, 'B');
  EXPECT_EQ(m.In(kLsr) & lsr::kThrEmpty, 0);
  m.AdvanceTo(start + character - std::chrono::nanoseconds(1));
  EXPECT_EQ(m.line().TakeSentText(), "");
  m.AdvanceTo(start + character);
  EXPECT_EQ(m.line().TakeSentText(), "A");
  EXPECT_EQ(m.In(kLsr) & (lsr::kThrEmpty | lsr::kTransmitterEmpty), lsr::kThrEmpty);
  m.AdvanceTo(start + 2 * character);
  EXPECT_EQ(m.line().TakeSentText(), "B");
  EXPECT_EQ(m.In(kLsr) & lsr::kTransmitterEmpty, lsr::kTransmitterEmpty);
}

// Every port access takes the time of a bus cycle, so a poll with interrupts off sees time pass.
TEST(UartModelTest, EachPortAccessTakesABusCycle) {
  SerialMachine m;
  const auto start = m.Now();
  m.In(kLsr);
  m.Out(kScr, 1);
  EXPECT_EQ(m.Now() - start, 2 * ManualScheduler::kPortAccessTime);
}

// The host may notice late that the last character has left (its thread woke late); the next
// character then starts as if that had been noticed in time, plus only the program's own delay.
TEST(UartModelTest, ALateLookAtAnIdleLineDoesNotSlowTheNextCharacter) {
  SerialMachine m({.pace = true});
  m.Out(kLcr, 0x03);
  const auto character = m.CharacterTime();
  const auto start = m.Now();
  m.Out(kThr, 'A');
  m.machine.Manual()->AdvanceTime(character + character / 2);  // nobody looks when 'A' has left
  const auto noticed = m.Now();
  EXPECT_EQ(m.In(kLsr) & lsr::kTransmitterEmpty, lsr::kTransmitterEmpty);
  m.machine.Manual()->AdvanceTime(character / 4);  // the program's own delay
  const auto written = m.Now();
  m.Out(kThr, 'B');
  // 'B' started a character after 'A' plus the program's delay, not plus the late look.
  const auto bStart = written - (noticed - (start + character));
  m.AdvanceTo(bStart + character - std::chrono::nanoseconds(1));
  EXPECT_EQ(m.In(kLsr) & lsr::kTransmitterEmpty, 0);
  m.AdvanceTo(bStart + character);
  EXPECT_EQ(m.In(kLsr) & lsr::kTransmitterEmpty, lsr::kTransmitterEmpty);
  EXPECT_EQ(m.line().TakeSentText(), "AB");
}

// A driver that waits for THRE with interrupts off gets there on a manual clock too.
TEST(UartModelTest, PollingForThreEndsOnAManualClock) {
  SerialMachine m({.pace = true});
  for (char c : std::string("abc")) {
    while (!(m.In(kLsr) & lsr::kThrEmpty)) {
    }
    m.Out(kThr, static_cast<std::uint8_t>(c));
  }
  m.CharacterTimes(3);
  EXPECT_EQ(m.line().TakeSentText(), "abc");
}

TEST(UartModelTest, CharacterTimeCountsEveryBitOfTheFrame) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    int halfBits;
  } cases[] = {
      {12, 0x03, 20},   // 8N1
      {12, 0x1B, 22},   // 8E1
      {12, 0x07, 22},   // 8N2
      {1, 0x04, 15},    // 5 bits, 1.5 stop
      {384, 0x0A, 20},  // 7O1 at 300
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halfBits);
    SerialMachine m;
    m.Out(kLcr, 0x80);
    m.Out(kThr, static_cast<std::uint8_t>(c.divisor & 0xFF));
    m.Out(kIer, static_cast<std::uint8_t>(c.divisor >> 8));
    m.Out(kLcr, c.lcr);
    EXPECT_EQ(m.CharacterTime().count(), c.halfBits * c.divisor * 1000000000LL / (2 * 115200));
    EXPECT_EQ(m.line().BitsPerSecond(), 115200u / c.divisor);
    EXPECT_EQ(m.line().LineControl(), c.lcr);
  }
}

// A caller's characters come no faster than the line's speed allows; one after a quiet line
// comes at once.
TEST(UartModelTest, ReceiveComesAtTheLineRate) {
  SerialMachine m({.timing = ReceiveTiming::kLineRate});
  m.Out(kFcr, 0x01);
  m.line().Push("ok");
  m.Settle();
  const auto first = m.Now();
  EXPECT_EQ(m.In(kRbr), 'o');
  m.AdvanceTo(first + m.CharacterTime() - std::chrono::nanoseconds(1));
  EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, 0);
  m.AdvanceTo(first + m.CharacterTime());
  EXPECT_EQ(m.In(kRbr), 'k');
}

// A receiver that is not read in time keeps the caller's next character waiting on the line,
// never overrun; once room appears that character comes in, and the one after it a character
// time later: a handler draining the receiver finds at most one more.
TEST(UartModelTest, AFullReceiverKeepsTheLineWaitingWithoutOverrun) {
  SerialMachine m({.variant = chips::uart::Variant::k16450, .timing = ReceiveTiming::kLineRate});
  m.line().Push("ABC");
  m.Settle();
  m.machine.Manual()->AdvanceTime(5 * m.CharacterTime());  // no stepping: nobody looked
  EXPECT_EQ(m.In(kLsr) & (lsr::kOverrun | lsr::kDataReady), lsr::kDataReady);
  EXPECT_EQ(m.line().Waiting(), 2u);
  EXPECT_EQ(m.In(kRbr), 'A');
  const auto read = m.Now();
  EXPECT_EQ(m.In(kRbr), 'B') << "it had waited a character time already";
  EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, 0) << "and the next is a character time away";
  m.AdvanceTo(read + m.CharacterTime());
  EXPECT_EQ(m.In(kRbr), 'C');
  EXPECT_EQ(m.In(kLsr) & lsr::kOverrun, 0);
}

// A line in memory fills the receiver whenever the machine looks, but never while a handler
// drains it: a handler's loop always ends.
TEST(UartModelTest, AnInstantLineRefillsOnlyBetweenLooks) {
  SerialMachine m;
  m.Out(kFcr, 0x01);
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>('0' + i);
  m.line().Push(bytes);
  m.Settle();
  std::string got;
  int looks = 0;
  for (;; ++looks) {
    m.machine.Uart(0)->Service();
    if (!(m.In(kLsr) & lsr::kDataReady)) break;
    while (m.In(kLsr) & lsr::kDataReady) got += static_cast<char>(m.In(kRbr));
  }
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(looks, 3) << "16, 16 and 8";
  EXPECT_EQ(m.In(kLsr) & lsr::kOverrun, 0);
}

// What went wrong with a character on the wire shows in LSR with that character.
TEST(UartModelTest, LineErrorsReachTheLineStatus) {
  SerialMachine m;
  m.Out(kFcr, 0x01);
  m.Out(kIer, ier::kLineStatus);
  m.Out(kMcr, mcr::kOut2);
  m.line().Push(LineCharacter{'p', line_error::kParity});
  m.line().Push(LineCharacter{0x00, line_error::kBreak});
  m.line().Push(LineCharacter{'f', line_error::kFraming});
  m.Settle();
  EXPECT_EQ(m.In(kIir) & iir::kIdentificationMask, iir::kLineStatus);
  EXPECT_EQ(m.In(kLsr) & (lsr::kParity | lsr::kFifoError | lsr::kDataReady),
            lsr::kParity | lsr::kFifoError | lsr::kDataReady);
  EXPECT_EQ(m.In(kRbr), 'p');
  EXPECT_EQ(m.In(kLsr) & (lsr::kBreak | lsr::kParity), lsr::kBreak);
  EXPECT_EQ(m.In(kRbr), 0x00);
  EXPECT_EQ(m.In(kLsr) & lsr::kFraming, lsr::kFraming);
  EXPECT_EQ(m.In(kRbr), 'f');
  EXPECT_EQ(m.In(kLsr) & (lsr::kErrorBits | lsr::kFifoError), 0);
}

// A line with no room keeps the transmitter busy: THRE and TEMT low until the caller reads.
TEST(UartModelTest, AFullLineHoldsTheTransmitter) {
  for (const bool pace : {false, true}) {
    SCOPED_TRACE(pace);
    SerialMachine m({.pace = pace});
    m.Out(kLcr, 0x03);
    m.line().LimitSent(2);
    for (char c : std::string("abc")) {
      m.Out(kThr, static_cast<std::uint8_t>(c));
      m.CharacterTimes(1);
    }
    // 'c' waits: in THR, or paced in the shift register with THR free for one more.
    const std::uint8_t busy = pace ? lsr::kThrEmpty : 0;
    EXPECT_EQ(m.In(kLsr) & (lsr::kThrEmpty | lsr::kTransmitterEmpty), busy);
    m.CharacterTimes(10);
    EXPECT_EQ(m.In(kLsr) & lsr::kTransmitterEmpty, 0);
    EXPECT_EQ(m.line().TakeSentText(), "ab");
    m.CharacterTimes(1);
    EXPECT_EQ(m.line().TakeSentText(), "c");
    EXPECT_EQ(m.In(kLsr) & lsr::kTransmitterEmpty, lsr::kTransmitterEmpty);
  }
}

// LCR's break bit reaches the line, and the bytes written during a break are lost in it.
TEST(UartModelTest, ABreakReachesTheLineAndSwallowsWhatIsSent) {
  SerialMachine m;
  m.Out(kLcr, 0x43);
  EXPECT_TRUE(m.line().BreakOn());
  m.Out(kThr, 'x');
  m.Out(kLcr, 0x03);
  EXPECT_FALSE(m.line().BreakOn());
  m.Out(kThr, 'y');
  m.In(kLsr);  // the next look moves it to the line
  EXPECT_EQ(m.line().TakeSentText(), "y");
}

TEST(UartModelTest, FcrClearsAndEnableFlushes) {
  SerialMachine m;
  m.Out(kFcr, 0x01);
  m.line().Push("abc");
  m.Settle();
  m.Out(kFcr, 0x03);  // clear the receive FIFO
  EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, 0);
  m.line().Push("d");
  m.Settle();
  m.Out(kFcr, 0x00);  // FIFO off: flushed too
  EXPECT_EQ(m.In(kLsr) & lsr::kDataReady, 0);
}

TEST(UartModelTest, BreakInLoopbackQueuesAZeroByteWithTheBreakBit) {
  SerialMachine m;
  m.Out(kFcr, 0x01);
  m.Out(kIer, 0x05);
  m.Out(kMcr, 0x10);
  m.Out(kLcr, 0x43);
  EXPECT_EQ(m.In(kIir), 0xC6);
  EXPECT_EQ(m.In(kLsr), lsr::kFifoError | lsr::kBreak | lsr::kDataReady | lsr::kThrEmpty |
                            lsr::kTransmitterEmpty);
  EXPECT_EQ(m.In(kRbr), 0x00);
  EXPECT_EQ(m.In(kLsr), lsr::kThrEmpty | lsr::kTransmitterEmpty);
}

TEST(UartModelTest, OutputsAndFramingReachTheLine) {
  SerialMachine m;
  m.Out(kMcr, 0x0B);
  EXPECT_TRUE(m.line().Dtr());
  EXPECT_TRUE(m.line().Rts());
  m.Out(kMcr, 0x1B);  // loopback holds the pins inactive
  EXPECT_FALSE(m.line().Dtr());
  EXPECT_FALSE(m.line().Rts());
  m.Out(kMcr, 0x09);
  EXPECT_TRUE(m.line().Dtr());
  EXPECT_FALSE(m.line().Rts());
  m.Out(kLcr, 0x80);
  m.Out(kThr, 0x01);
  EXPECT_EQ(m.line().BitsPerSecond(), 0u) << "nothing told while the divisor is changed";
  m.Out(kLcr, 0x03);
  EXPECT_EQ(m.line().BitsPerSecond(), 115200u);
  EXPECT_EQ(m.line().LineControl(), 0x03);
}

}  // namespace
}  // namespace pc
