#include "pc/hardware/uart_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
         m.Out(kData, 0x0C);
         m.Out(kIer, 0x00);
         m.Out(kLcr, 0x03);
         m.Out(kLcr, 0x80);
         EXPECT_EQ(m.In(kData), 0x0C);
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
         m.Out(kIir, 0xE1);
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
         m.Out(kIir, 0x01);  // FIFO on: the same with the FIFO bits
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
         EXPECT_EQ(m.In(kData), 'a');
         EXPECT_EQ(m.In(kIir), 0x02);
         EXPECT_EQ(m.In(kIir), 0x01);
       }},
      {"AllFourSourcesInPriorityOrder",
       {.pace = true},
       [](SerialMachine& m) {
         m.Out(kIer, 0x0F);
         m.line().Push("AB");  // two bytes unread: an overrun
         m.CharacterTimes(2);
         m.line().SetInputs({.cts = false, .dsr = true, .ri = false, .dcd = true});
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0x06);
         m.In(kLsr);
         EXPECT_EQ(m.In(kIir), 0x04);
         EXPECT_EQ(m.In(kData), 'B');
         EXPECT_EQ(m.In(kIir), 0x02);
         EXPECT_EQ(m.In(kIir), 0x00);
         EXPECT_EQ(m.In(kMsr), 0xA1);
         EXPECT_EQ(m.In(kIir), 0x01);
       }},
      {"OverrunWithoutFifoKeepsTheNewestByte",
       {.pace = true},
       [](SerialMachine& m) {
         m.line().Push("AB");
         m.CharacterTimes(2);
         EXPECT_EQ(m.In(kLsr), 0x63);
         EXPECT_EQ(m.In(kData), 'B');
         EXPECT_EQ(m.In(kLsr), 0x60);
       }},
      {"OverrunWithFifoKeepsTheFirstSixteen",
       {.pace = true},
       [](SerialMachine& m) {
         m.Out(kIir, 0x07);
         const std::string bytes = "ABCDEFGHIJKLMNOPQ";
         m.line().Push(bytes);
         m.CharacterTimes(17);
         EXPECT_EQ(m.In(kLsr) & kLsrOverrun, kLsrOverrun);
         for (int i = 0; i < 16; ++i) {
           EXPECT_EQ(m.In(kLsr) & kLsrDataReady, kLsrDataReady) << i;
           EXPECT_EQ(m.In(kData), bytes[static_cast<std::size_t>(i)]) << i;
         }
         EXPECT_EQ(m.In(kLsr) & kLsrDataReady, 0);
       }},
      {"TriggerLevelFourteen",
       {},
       [](SerialMachine& m) {
         m.Out(kIir, 0xC7);
         m.Out(kIer, 0x01);
         m.line().Push("0123456789ABC");
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0xC1);
         EXPECT_EQ(m.In(kLsr) & kLsrDataReady, kLsrDataReady);
         m.line().Push("D");
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0xC4);
       }},
      {"CharacterTimeoutBelowTrigger",
       {},
       [](SerialMachine& m) {
         m.Out(kIir, 0xC7);  // trigger 14: three bytes alone never reach it
         m.Out(kIer, 0x01);
         m.line().Push("xyz");
         m.Settle();
         m.machine.AdvanceTime(4 * m.CharacterTime() - std::chrono::nanoseconds(1));
         EXPECT_EQ(m.In(kIir), 0xC1) << "not yet four character times";
         m.machine.AdvanceTime(std::chrono::nanoseconds(1));
         EXPECT_EQ(m.In(kIir), 0xCC);
         EXPECT_EQ(m.In(kData), 'x');
         EXPECT_EQ(m.In(kIir), 0xC1) << "a read restarts the timer";
         m.CharacterTimes(4);
         EXPECT_EQ(m.In(kIir), 0xCC);
       }},
      {"CharacterTimeoutAtTriggerOne",
       {},
       [](SerialMachine& m) {
         // With trigger 1 the bytes ask for service at once; the timeout shows over them,
         // and once read away the remaining bytes still ask.
         m.Out(kIir, 0x07);
         m.Out(kIer, 0x01);
         m.line().Push("xyz");
         m.Settle();
         EXPECT_EQ(m.In(kIir), 0xC4);
         m.CharacterTimes(4);
         EXPECT_EQ(m.In(kIir), 0xCC);
         EXPECT_EQ(m.In(kData), 'x');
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
         m.Out(kData, 'X');
         m.machine.AdvanceTime(m.CharacterTime() - std::chrono::nanoseconds(1));
         EXPECT_EQ(m.In(kLsr) & kLsrDataReady, 0);
         m.machine.AdvanceTime(std::chrono::nanoseconds(1));
         EXPECT_EQ(m.In(kLsr) & kLsrDataReady, kLsrDataReady);
         EXPECT_EQ(m.In(kData), 'X');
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
    UartVariant variant;
    std::uint8_t iirWithFifo;
    bool scratch;
  } cases[] = {
      {UartVariant::k8250B, 0x01, false},
      {UartVariant::k16450, 0x01, true},
      {UartVariant::k16550, 0x81, true},
      {UartVariant::k16550A, 0xC1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.variant));
    SerialMachine m({.variant = c.variant});
    m.Out(kIir, 0xC1);
    EXPECT_EQ(m.In(kIir), c.iirWithFifo);
    m.Out(kIir, 0x00);
    EXPECT_EQ(m.In(kIir), 0x01);
    for (std::uint8_t value : {std::uint8_t{0x55}, std::uint8_t{0xAA}}) {
      m.Out(kScratch, value);
      EXPECT_EQ(m.In(kScratch) == value, c.scratch);
    }
  }
}

TEST(UartVariantsTest, AnOldChipWithoutFifoHoldsOneByte) {
  for (UartVariant variant : {UartVariant::k8250B, UartVariant::k16450}) {
    SerialMachine m({.variant = variant});
    m.Out(kIir, 0x07);  // no FCR: ignored
    m.line().Push("ABC");
    m.Settle();
    std::string got;
    while (m.In(kLsr) & kLsrDataReady) {
      got += static_cast<char>(m.In(kData));
      EXPECT_LE(m.line().Waiting(), 0u);
    }
    EXPECT_EQ(got, "ABC") << "an instant line waits for room and never overruns";
    EXPECT_EQ(m.In(kLsr) & kLsrOverrun, 0);
  }
}

TEST(UartModelTest, NothingOnTheAddressWithoutAUart) {
  Machine machine(testing::SerialConfig({}));
  MachineConfig none;
  none.manualClockStart = 0;
  Machine empty(none);
  for (std::uint16_t offset = 0; offset < kRegisterCount; ++offset) {
    EXPECT_EQ(empty.Platform().ports.In(static_cast<std::uint16_t>(testing::kCom1 + offset)), 0xFF);
  }
  EXPECT_EQ(empty.Uart(0), nullptr);
  EXPECT_NE(machine.Uart(0), nullptr);
}

TEST(UartModelTest, InstantLineSendsAtOnceAndThrIsFreeAgain) {
  SerialMachine m;
  m.Out(kData, 'h');
  m.Out(kData, 'i');
  EXPECT_EQ(m.line().TakeSentText(), "hi");
  EXPECT_EQ(m.In(kLsr) & (kLsrTransmitEmpty | kLsrShiftEmpty), kLsrTransmitEmpty | kLsrShiftEmpty);
}

TEST(UartModelTest, PacedTransmitTakesOneCharacterTimePerByte) {
  SerialMachine m({.pace = true});
  m.Out(kLcr, 0x03);  // 8N1 at 9600: ten bits
  EXPECT_EQ(m.CharacterTime(), std::chrono::nanoseconds(10 * 1000000000LL / 9600));
  m.Out(kData, 'A');
  EXPECT_EQ(m.In(kLsr) & (kLsrTransmitEmpty | kLsrShiftEmpty), kLsrTransmitEmpty)
      << "THR moved on to the shift register";
  const auto start = m.machine.Clock().Now();
  m.Out(kData, 'B');
  EXPECT_EQ(m.In(kLsr) & kLsrTransmitEmpty, 0);
  EXPECT_EQ(m.machine.Clock().Now() - start, kBusyPollCost) << "a busy poll costs time";
  m.machine.AdvanceTime(m.CharacterTime() - kBusyPollCost - std::chrono::nanoseconds(1));
  EXPECT_EQ(m.line().TakeSentText(), "");
  m.machine.AdvanceTime(std::chrono::nanoseconds(1));
  EXPECT_EQ(m.line().TakeSentText(), "A");
  EXPECT_EQ(m.In(kLsr) & (kLsrTransmitEmpty | kLsrShiftEmpty), kLsrTransmitEmpty);
  m.CharacterTimes(1);
  EXPECT_EQ(m.line().TakeSentText(), "B");
  EXPECT_EQ(m.In(kLsr) & kLsrShiftEmpty, kLsrShiftEmpty);
}

// The host may notice late that the last character has left (its thread woke late); the next
// character then starts as if that had been noticed in time, plus only the program's own delay.
TEST(UartModelTest, ALateLookAtAnIdleLineDoesNotSlowTheNextCharacter) {
  SerialMachine m({.pace = true});
  m.Out(kLcr, 0x03);
  const auto character = m.CharacterTime();
  const auto late = character / 2;
  const auto delay = character / 4;  // the program's own, before it writes THR again
  m.Out(kData, 'A');
  m.machine.Manual()->AdvanceTime(character + late);  // nobody looks when 'A' has left
  EXPECT_EQ(m.In(kLsr) & kLsrShiftEmpty, kLsrShiftEmpty);
  m.machine.Manual()->AdvanceTime(delay);
  m.Out(kData, 'B');
  // 'B' started a character after 'A' plus the program's delay, not plus the late look.
  m.machine.Manual()->AdvanceTime(character - late - std::chrono::nanoseconds(1));
  EXPECT_EQ(m.In(kLsr) & kLsrShiftEmpty, 0);
  m.machine.Manual()->AdvanceTime(std::chrono::nanoseconds(1));
  EXPECT_EQ(m.In(kLsr) & kLsrShiftEmpty, kLsrShiftEmpty);
  EXPECT_EQ(m.line().TakeSentText(), "AB");
}

// A driver that waits for THRE with interrupts off gets there on a manual clock too.
TEST(UartModelTest, PollingForThreEndsOnAManualClock) {
  SerialMachine m({.pace = true});
  for (char c : std::string("abc")) {
    while (!(m.In(kLsr) & kLsrTransmitEmpty)) {
    }
    m.Out(kData, static_cast<std::uint8_t>(c));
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
    m.Out(kData, static_cast<std::uint8_t>(c.divisor & 0xFF));
    m.Out(kIer, static_cast<std::uint8_t>(c.divisor >> 8));
    m.Out(kLcr, c.lcr);
    EXPECT_EQ(m.CharacterTime().count(), c.halfBits * c.divisor * 1000000000LL / (2 * 115200));
    EXPECT_EQ(m.line().BitsPerSecond(), 115200u / c.divisor);
    EXPECT_EQ(m.line().LineControl(), c.lcr);
  }
}

TEST(UartModelTest, PacedReceiveArrivesAtTheEndOfEachCharacter) {
  SerialMachine m({.pace = true});
  m.Out(kIir, 0x01);
  m.line().Push("ok");
  m.Settle();
  m.machine.AdvanceTime(m.CharacterTime() - std::chrono::nanoseconds(1));
  EXPECT_EQ(m.In(kLsr) & kLsrDataReady, 0);
  m.machine.AdvanceTime(std::chrono::nanoseconds(1));
  EXPECT_EQ(m.In(kData), 'o');
  EXPECT_EQ(m.In(kLsr) & kLsrDataReady, 0);
  m.CharacterTimes(1);
  EXPECT_EQ(m.In(kData), 'k');
}

// A catch-up that comes late (the host thread was busy) lets one character in, and the next one
// a character time after the program could see it, never an overrun out of the lateness alone.
TEST(UartModelTest, LateCatchUpGivesTheProgramACharacterTime) {
  SerialMachine m({.pace = true});
  m.line().Push("AB");
  m.Settle();
  m.machine.Manual()->AdvanceTime(5 * m.CharacterTime());  // no stepping: nobody looked
  EXPECT_EQ(m.In(kLsr) & (kLsrOverrun | kLsrDataReady), kLsrDataReady);
  EXPECT_EQ(m.In(kData), 'A');
  m.CharacterTimes(1);
  EXPECT_EQ(m.In(kData), 'B');
  EXPECT_EQ(m.In(kLsr) & kLsrOverrun, 0);
}

TEST(UartModelTest, InstantLineWaitsWhileTheFifoIsFull) {
  SerialMachine m;
  m.Out(kIir, 0x01);
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>('0' + i);
  m.line().Push(bytes);
  m.Settle();
  EXPECT_EQ(m.line().Waiting(), 0u) << "taken onto the wire";
  std::string got;
  while (m.In(kLsr) & kLsrDataReady) got += static_cast<char>(m.In(kData));
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(m.In(kLsr) & kLsrOverrun, 0);
}

TEST(UartModelTest, FcrClearsAndEnableFlushes) {
  SerialMachine m;
  m.Out(kIir, 0x01);
  m.line().Push("abc");
  m.Settle();
  m.Out(kIir, 0x03);  // clear the receive FIFO
  EXPECT_EQ(m.In(kLsr) & kLsrDataReady, 0);
  m.line().Push("d");
  m.Settle();
  m.Out(kIir, 0x00);  // FIFO off: flushed too
  EXPECT_EQ(m.In(kLsr) & kLsrDataReady, 0);
}

TEST(UartModelTest, BreakInLoopbackQueuesAZeroByteWithTheBreakBit) {
  SerialMachine m;
  m.Out(kIir, 0x01);
  m.Out(kIer, 0x05);
  m.Out(kMcr, 0x10);
  m.Out(kLcr, 0x43);
  EXPECT_EQ(m.In(kIir), 0xC6);
  EXPECT_EQ(m.In(kLsr),
            kLsrFifoError | kLsrBreak | kLsrDataReady | kLsrTransmitEmpty | kLsrShiftEmpty);
  EXPECT_EQ(m.In(kData), 0x00);
  EXPECT_EQ(m.In(kLsr), kLsrTransmitEmpty | kLsrShiftEmpty);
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
  m.Out(kData, 0x01);
  EXPECT_EQ(m.line().BitsPerSecond(), 0u) << "nothing told while the divisor is changed";
  m.Out(kLcr, 0x03);
  EXPECT_EQ(m.line().BitsPerSecond(), 115200u);
  EXPECT_EQ(m.line().LineControl(), 0x03);
}

}  // namespace
}  // namespace pc
