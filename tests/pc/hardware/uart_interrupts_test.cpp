// Interrupts from the UART through the 8259A to a handler installed in the vector table, on the
// deterministic machine and on the real-clock machine.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pc/hardware/interrupt_delivery.h"
#include "serial_machine.h"

namespace pc {
namespace {

using namespace uart;
using testing::kCom1;
using testing::kCom1Vector;
using testing::kIrq4Bit;
using testing::SerialMachine;

// A handler that records what it finds and what the controller shows while it runs.
struct Recorder {
  platform::PortIo* ports = nullptr;
  std::uint16_t base = kCom1;
  int calls = 0;
  std::vector<std::uint8_t> inService;  // master ISR during each call
  bool clearSource = true;              // read IIR so that THRE goes
  bool toggleOnce = false;              // the IER toggle after the EOI, in the first call only
  std::vector<int> order;
  int tag = 0;
  Recorder* log = nullptr;  // where `order` lives, for handlers sharing one log

  static void Entry(void* context) {
    auto& r = *static_cast<Recorder*>(context);
    ++r.calls;
    (r.log ? r.log : &r)->order.push_back(r.tag);
    r.ports->Out(chips::pic::kMasterCommand, 0x0B);
    r.inService.push_back(r.ports->In(chips::pic::kMasterCommand));
    if (r.clearSource) r.ports->In(static_cast<std::uint16_t>(r.base + kIir.offset));
    r.ports->Out(chips::pic::kMasterCommand, 0x20);
    if (r.toggleOnce && r.calls == 1) {
      const std::uint8_t ier = r.ports->In(static_cast<std::uint16_t>(r.base + kIer.offset));
      r.ports->Out(static_cast<std::uint16_t>(r.base + kIer.offset), 0);
      r.ports->Out(static_cast<std::uint16_t>(r.base + kIer.offset), ier);
    }
  }
};

void Install(SerialMachine& m, std::uint8_t vector, Recorder& recorder) {
  recorder.ports = &m.pc().ports;
  m.pc().cpu.SetVector(vector, {Recorder::Entry, &recorder});
}

TEST(InterruptsTest, HandlerSeesItselfInServiceAndTheEoiClearsIt) {
  SerialMachine m;
  Recorder recorder;
  Install(m, kCom1Vector, recorder);
  m.UnmaskIrq4();
  m.Out(kMcr, 0x08);
  m.Out(kIer, 0x02);  // THRE: delivered at this instruction's end
  ASSERT_EQ(recorder.calls, 1);
  EXPECT_EQ(recorder.inService[0], kIrq4Bit);
  EXPECT_EQ(m.Isr(), 0x00);
}

TEST(InterruptsTest, ConditionLeftAssertedNeedsTheIerToggle) {
  for (bool toggle : {false, true}) {
    SCOPED_TRACE(toggle);
    SerialMachine m;
    Recorder recorder;
    recorder.clearSource = false;  // THRE stays pending through the EOI
    recorder.toggleOnce = toggle;
    Install(m, kCom1Vector, recorder);
    m.UnmaskIrq4();
    m.Out(kMcr, 0x08);
    m.Out(kIer, 0x02);
    m.Settle();
    EXPECT_EQ(recorder.calls, toggle ? 2 : 1);
  }
}

// A byte written to THR on an instant line takes THRE away and gives it back within the one
// access: the output falls and rises, a new edge, unless a higher source keeps it high.
TEST(InterruptsTest, AByteThroughThrGivesANewEdgeUnlessAnotherSourceHoldsTheLine) {
  struct Case {
    const char* name;
    std::uint8_t ier;
    bool byteReceived;
    int calls;
  };
  for (const Case& c :
       {Case{"THRE alone", 0x02, false, 2}, Case{"a received byte as well", 0x03, true, 1}}) {
    SCOPED_TRACE(c.name);
    SerialMachine m;
    Recorder recorder;
    recorder.clearSource = false;  // the sources stay pending through the EOI
    Install(m, kCom1Vector, recorder);
    m.UnmaskIrq4();
    m.Out(kMcr, 0x08);
    m.Out(kIer, c.ier);
    if (c.byteReceived) m.line().Push("x");
    m.Settle();
    ASSERT_EQ(recorder.calls, 1);
    m.Out(kThr, 'A');
    m.Settle();
    EXPECT_EQ(recorder.calls, c.calls);
    EXPECT_EQ(m.line().TakeSent(), std::vector<std::uint8_t>{'A'});
  }
}

TEST(InterruptsTest, MaskedEdgeWaitsInIrrAndComesWhenUnmasked) {
  SerialMachine m;
  Recorder recorder;
  Install(m, kCom1Vector, recorder);
  m.Out(kMcr, 0x08);
  m.Out(kIer, 0x02);
  m.Settle();
  EXPECT_EQ(recorder.calls, 0);
  EXPECT_EQ(m.Irr() & kIrq4Bit, kIrq4Bit);
  m.UnmaskIrq4();
  EXPECT_EQ(recorder.calls, 1);
}

TEST(InterruptsTest, NoInterruptWhileTheFlagIsHeldThenOneAtRestore) {
  SerialMachine m;
  Recorder recorder;
  Install(m, kCom1Vector, recorder);
  m.UnmaskIrq4();
  const bool wasEnabled = m.pc().cpu.DisableInterrupts();
  m.Out(kMcr, 0x08);
  m.Out(kIer, 0x02);
  m.Settle();
  EXPECT_EQ(recorder.calls, 0);
  m.pc().cpu.RestoreInterrupts(wasEnabled);
  EXPECT_EQ(recorder.calls, 1);
}

// COM2 on IRQ 3 outranks COM1 on IRQ 4; COM3 shares IRQ 4 with COM1.
TEST(InterruptsTest, PriorityAcrossPortsAndASharedIrq) {
  MachineConfig config = testing::SerialConfig({});
  config.comPorts[1].kind = LineKind::kSupplied;
  config.comPorts[2].kind = LineKind::kSupplied;
  SerialMachine m(config);

  Recorder log, com1, com2, com3;
  com1.tag = 4;
  com2.tag = 3;
  com2.base = 0x2F8;
  com3.tag = 43;
  com3.base = 0x3E8;
  for (Recorder* r : {&com1, &com2, &com3}) {
    r->log = &log;
    r->ports = &m.pc().ports;
  }
  m.pc().cpu.SetVector(0x0B, {Recorder::Entry, &com2});
  m.pc().cpu.SetVector(kCom1Vector, {Recorder::Entry, &com1});
  for (std::uint16_t base : {std::uint16_t{0x3F8}, std::uint16_t{0x2F8}}) {
    m.pc().ports.Out(static_cast<std::uint16_t>(base + kMcr.offset), 0x08);
    m.pc().ports.Out(static_cast<std::uint16_t>(base + kIer.offset), 0x02);
  }
  m.pc().ports.Out(chips::pic::kMasterData, 0xA0);  // IRQ 3 and 4 open at one write
  EXPECT_EQ(log.order, (std::vector<int>{3, 4}));

  // COM3 raises IRQ 4 while COM1 still holds it high: no new edge, the line is the OR.
  log.order.clear();
  com1.clearSource = false;
  m.Out(kIer, 0x00);
  m.Out(kIer, 0x02);
  EXPECT_EQ(log.order, (std::vector<int>{4}));
  m.pc().ports.Out(0x3E8 + kMcr.offset, 0x08);
  m.pc().ports.Out(0x3E8 + kIer.offset, 0x02);
  EXPECT_EQ(log.order, (std::vector<int>{4})) << "the shared line was already high";
  m.In(kIir);  // COM1 lets go; COM3 still holds the line
  m.pc().ports.Out(chips::pic::kMasterCommand, 0x0A);
  EXPECT_EQ(m.pc().ports.In(chips::pic::kMasterCommand) & kIrq4Bit, 0) << "already taken";
}

TEST(InterruptsTest, SlaveIrqRunsItsVectorWithBothInService) {
  MachineConfig config = testing::SerialConfig({});
  config.comPorts[0].irq = 11;
  SerialMachine m(config);

  struct Seen {
    platform::PortIo* ports;
    std::uint8_t master = 0, slave = 0;
    int calls = 0;
    static void Entry(void* context) {
      auto& s = *static_cast<Seen*>(context);
      ++s.calls;
      s.ports->Out(chips::pic::kMasterCommand, 0x0B);
      s.master = s.ports->In(chips::pic::kMasterCommand);
      s.ports->Out(chips::pic::kSlaveCommand, 0x0B);
      s.slave = s.ports->In(chips::pic::kSlaveCommand);
      s.ports->In(kCom1 + kIir.offset);
      s.ports->Out(chips::pic::kSlaveCommand, 0x20);
      s.ports->Out(chips::pic::kMasterCommand, 0x20);
    }
  } seen{&m.pc().ports};
  m.pc().cpu.SetVector(0x73, {Seen::Entry, &seen});
  m.pc().ports.Out(chips::pic::kMasterData, 0xBC);  // the cascade closed
  m.pc().ports.Out(chips::pic::kSlaveData, 0xF7);
  m.Out(kMcr, 0x08);
  m.Out(kIer, 0x02);
  EXPECT_EQ(seen.calls, 0) << "the slave's IRQ 11 is open but the cascade is not";
  m.pc().ports.Out(chips::pic::kMasterData, 0xB8);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.master, 0x04);
  EXPECT_EQ(seen.slave, 0x08);
  m.pc().ports.Out(chips::pic::kSlaveCommand, 0x0B);
  EXPECT_EQ(m.pc().ports.In(chips::pic::kSlaveCommand), 0x00);
  EXPECT_EQ(m.Isr(), 0x00);
}

TEST(InterruptsTest, AnUnclaimedIrqIsCountedAndDoesNotBlockALaterHandler) {
  SerialMachine m;
  m.UnmaskIrq4();
  m.Out(kMcr, 0x08);
  m.Out(kIer, 0x02);
  EXPECT_EQ(m.machine.StrayInterrupts(), 1u);
  EXPECT_EQ(m.Isr(), 0x00);
  Recorder recorder;
  Install(m, kCom1Vector, recorder);
  m.Out(kIer, 0x00);
  m.Out(kIer, 0x02);
  EXPECT_EQ(recorder.calls, 1);
}

// A small interrupt-driven driver of the kind the UART must serve: the IIR loop, a full drain
// of the receive FIFO, THRE feeding up to a FIFO's worth, EOI and the IER toggle.
struct MiniDriver {
  platform::PortIo* ports = nullptr;
  std::string toSend;
  std::atomic<std::size_t> sent{0};
  std::size_t sendPerThre = 1;  // bytes written per THRE; 16 fills a 16550A's FIFO
  std::string received;
  std::atomic<int> receivedCount{0};
  int interrupts = 0;
  int receiveWithoutData = 0;  // IIR said data but LSR had none
  std::atomic<bool> opened{false};

  std::uint8_t In(uart::Register reg) {
    return ports->In(static_cast<std::uint16_t>(kCom1 + reg.offset));
  }
  void Out(uart::Register reg, std::uint8_t value) {
    ports->Out(static_cast<std::uint16_t>(kCom1 + reg.offset), value);
  }

  static void Isr(void* context) { static_cast<MiniDriver*>(context)->Service(); }
  void Service() {
    ++interrupts;
    for (std::uint8_t iir = In(kIir); !(iir & iir::kNothingPending); iir = In(kIir)) {
      switch (iir & 0x0E) {
        case iir::kReceivedData:
        case iir::kCharacterTimeout:
          if (!(In(kLsr) & lsr::kDataReady)) ++receiveWithoutData;
          while (In(kLsr) & lsr::kDataReady) {
            received += static_cast<char>(In(kRbr));
            receivedCount.fetch_add(1);
          }
          break;
        case iir::kThrEmpty:
          if (sent == toSend.size()) {
            Out(kIer, 0x05);
            break;
          }
          for (std::size_t i = 0; i < sendPerThre && sent < toSend.size(); ++i) {
            Out(kThr, static_cast<std::uint8_t>(toSend[sent.fetch_add(1)]));
          }
          break;
        case iir::kLineStatus:
          In(kLsr);
          break;
        default:
          In(kMsr);
      }
    }
    ports->Out(chips::pic::kMasterCommand, 0x20);
    const std::uint8_t ier = In(kIer);
    Out(kIer, 0);
    Out(kIer, ier);
  }

  void Open(platform::Platform& pc, std::uint8_t fcr) {
    ports = &pc.ports;
    pc.cpu.SetVector(kCom1Vector, {Isr, this});
    Out(kLcr, 0x03);
    Out(kFcr, fcr);
    Out(kMcr, 0x0B);
    Out(kIer, 0x05);
    pc.ports.Out(chips::pic::kMasterData,
                 static_cast<std::uint8_t>(pc.ports.In(chips::pic::kMasterData) & ~kIrq4Bit));
  }
  void StartSending(std::string text) {
    toSend = std::move(text);
    Out(kIer, 0x07);  // THRE comes at once and the handler feeds the rest
  }
};

std::string Bytes(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(i * 7 + 1);
  return text;
}

TEST(InterruptsTest, EveryByteGoesOutWhenTheHandlerFillsTheTransmitFifo) {
  for (bool pace : {false, true}) {
    for (std::size_t perThre : {std::size_t{1}, std::size_t{16}}) {
      SCOPED_TRACE(::testing::Message() << "pace " << pace << ", per THRE " << perThre);
      SerialMachine m({.pace = pace});
      MiniDriver driver;
      driver.sendPerThre = perThre;
      driver.Open(m.pc(), 0xC7);
      const std::string text = Bytes(100);
      driver.StartSending(text);
      m.CharacterTimes(120);
      EXPECT_EQ(m.line().TakeSentText(), text);
      const int interrupts = driver.interrupts;
      m.CharacterTimes(50);
      EXPECT_EQ(driver.interrupts, interrupts) << "no THRE storm once the handler is done";
    }
  }
}

TEST(InterruptsTest, BurstsArriveWholeWithAFullDrainPerInterrupt) {
  struct Case {
    bool pace;
    std::uint8_t fcr;
  } cases[] = {{false, 0x00}, {false, 0xC7}, {true, 0x00}, {true, 0x87}, {true, 0xC7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pace " << c.pace << ", FCR " << int{c.fcr});
    SerialMachine m({.pace = c.pace});
    MiniDriver driver;
    driver.Open(m.pc(), c.fcr);
    const std::string text = Bytes(200);
    m.line().Push(text);
    m.CharacterTimes(210);
    EXPECT_EQ(driver.received, text);
    EXPECT_EQ(driver.receiveWithoutData, 0);
    EXPECT_EQ(m.In(kLsr) & lsr::kOverrun, 0);
  }
}

TEST(InterruptsTest, FourteenByteBurstIsOneInterrupt) {
  SerialMachine m({.pace = true});
  MiniDriver driver;
  driver.Open(m.pc(), 0xC7);
  m.line().Push(Bytes(14));
  m.CharacterTimes(14);
  EXPECT_EQ(driver.interrupts, 1);
  EXPECT_EQ(driver.received.size(), 14u);
}

// The program writes into the transmit FIFO of a slow paced line and ends at once: the bytes
// still reach the line, and the line is finished after them.
void WritesAndEnds(platform::Platform& pc) {
  pc.ports.Out(kCom1 + kLcr.offset, 0x80);
  pc.ports.Out(kCom1 + kThr.offset, 0x80);  // 900 bit/s
  pc.ports.Out(kCom1 + kLcr.offset, 0x03);
  pc.ports.Out(kCom1 + kFcr.offset, 0x07);
  for (char c : std::string("bye!"))
    pc.ports.Out(kCom1 + kThr.offset, static_cast<std::uint8_t>(c));
}

TEST(InterruptsTest, MachineEndFlushesWhatTheUartHolds) {
  SerialMachine m({.pace = true});
  EXPECT_EQ(m.machine.Run(WritesAndEnds), 0);
  EXPECT_EQ(m.line().TakeSentText(), "bye!");
  EXPECT_TRUE(m.line().Finished());
}

TEST(InterruptsTest, ALineThatWillNotOpenStopsTheMachineBeforeTheProgram) {
  MachineConfig config;
  config.manualClockStart = 0;
  config.comPorts[1].kind = LineKind::kTty;
  config.comPorts[1].path = "/nonexistent/tty";
  Machine machine(config);
  ASSERT_FALSE(machine.Started());
  const std::string& why = machine.Started().error().message;
  EXPECT_EQ(why.rfind("COM2: ", 0), 0u) << why;
  EXPECT_EQ(machine.Started().error().exitCode, 1);
  static bool ran;
  ran = false;
  EXPECT_EQ(machine.Run([](platform::Platform&) { ran = true; }), 1);
  EXPECT_FALSE(ran);
}

// The real-clock machine: the caller's bytes come in from the test's thread, and the handler runs
// on the CPU's thread while the program idles in its key poll; the program's output goes out
// from the handler too.
MiniDriver* threadedDriver = nullptr;
constexpr int kThreadedBytes = 300;

void ThreadedProgram(platform::Platform& pc) {
  MiniDriver& driver = *threadedDriver;
  driver.Open(pc, 0xC7);
  // 2400 bit/s: a paced line then gives a busy host over 60 ms to serve the FIFO before it
  // overruns, as a real one would, so the test shows delivery, not the host's scheduling.
  driver.Out(kLcr, 0x83);
  driver.Out(kDll, 48);
  driver.Out(kDlm, 0);
  driver.Out(kLcr, 0x03);
  driver.opened.store(true);  // the FIFO is on: from now on no byte is flushed away
  {
    platform::InterruptsOff off(pc.cpu);
    driver.StartSending(Bytes(kThreadedBytes));
  }
  // Until the caller's bytes are in and the program's own are all handed to the UART.
  while (driver.receivedCount.load() < kThreadedBytes || driver.sent.load() < kThreadedBytes) {
    pc.cpu.Halt();
  }
  platform::InterruptsOff off(pc.cpu);
  driver.Out(kIer, 0x00);
}

TEST(InterruptsTest, TheRealClockMachineDeliversWhileTheProgramIdles) {
  for (bool pace : {false, true}) {
    SCOPED_TRACE(pace);
    MachineConfig config = testing::SerialConfig({.pace = pace});
    config.manualClockStart.reset();
    Machine machine(config, SupplyMemoryLines());
    MiniDriver driver;
    threadedDriver = &driver;
    MemoryLine& line = MemoryLineOf(machine, 0);
    const std::string text = Bytes(kThreadedBytes);
    std::thread caller([&] {
      while (!driver.opened.load()) std::this_thread::yield();
      for (char c : text) line.Push(std::string(1, c));
    });
    EXPECT_EQ(machine.Run(ThreadedProgram), 0);
    caller.join();
    EXPECT_EQ(driver.received, text);
    EXPECT_EQ(line.TakeSentText(), text);
  }
}

// A halt that may sleep through many ticks first looks at what came in after the program last
// looked: a hang-up taken in at one of the program's port accesses, or a character its handler
// took there, ends it at once rather than at its last tick. (One that slept would keep the test
// standing for a minute, and it would time out.)
TEST(InterruptsTest, ALongHaltEndsAtOnceForWhatCameInAfterTheProgramLooked) {
  for (const bool handled : {false, true}) {
    SCOPED_TRACE(handled ? "a character the handler took" : "a hang-up with no interrupt");
    MachineConfig config = testing::SerialConfig({});
    config.manualClockStart.reset();
    Machine machine(config, SupplyMemoryLines());
    MemoryLine& line = MemoryLineOf(machine, 0);
    line.SetInputs({.cts = true, .dsr = true, .dcd = true});
    MiniDriver driver;
    std::uint8_t msr = 0;
    const auto program = [&](platform::Platform& pc) {
      driver.ports = &pc.ports;
      if (handled) driver.Open(pc, 0x00);
      pc.cpu.HaltFor(1);  // what the start brought is seen
      if (handled) {
        line.Push("x");
      } else {
        line.SetInputs({});
      }
      driver.In(kLsr);  // the machine takes the news in at this access
      pc.cpu.HaltFor(1092);
      msr = driver.In(kMsr);
    };
    EXPECT_EQ(machine.Run(program), 0);
    if (handled) {
      EXPECT_EQ(driver.received, "x");
    } else {
      EXPECT_EQ(msr & msr::kDcd, 0);
    }
  }
}

}  // namespace
}  // namespace pc
