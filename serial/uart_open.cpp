// Opening and closing a port: the per-COM defaults, the record and its rings on the heap, the
// PortTable and interrupt slots, and switching the UART's interrupts on and off.
#include <new>

#include "chips/isa_com_ports.h"
#include "serial/uart_layer.h"

namespace serial::uart {
namespace {

// Both limits are themselves allowed: a ring of 10 or 65521 bytes opens, one of 9 or 65522 is
// refused.
constexpr std::uint16_t kSmallestRing = 10;
constexpr std::uint16_t kLargestRing = 65521;
using chips::isa::kCom3;
using chips::isa::kCom4;

// 0: always the alternative COM3/COM4 set; 1: always the standard one; 2: the alternative set
// on a PS/2, the standard one elsewhere; any other value leaves the entries alone.
constexpr int kAddressTableMode = 2;
constexpr ComDefault kStandardCom3 = ComDefaultOf(chips::isa::kComPorts[kCom3]);
constexpr ComDefault kStandardCom4 = ComDefaultOf(chips::isa::kComPorts[kCom4]);
constexpr ComDefault kAlternativeCom3 = ComDefaultOf(chips::isa::kPs2Com3);
constexpr ComDefault kAlternativeCom4 = ComDefaultOf(chips::isa::kPs2Com4);

bool InRange(std::uint16_t value, std::uint16_t lo, std::uint16_t hi) {
  return value >= lo && value <= hi;
}

// Call it for COM3 or COM4 only, since any other index would rewrite the COM4 entry. The whole
// entry is replaced, so an address set earlier through SetPortAddress does not survive the open.
void ChooseCom3Com4Set(SerialDriver& driver, std::uint8_t comIndex) {
  bool alternative = false;
  switch (kAddressTableMode) {
    case 0:
      alternative = true;
      break;
    case 1:
      alternative = false;
      break;
    case 2:
      alternative = IsPs2Machine(driver);
      break;
    default:
      return;
  }
  if (comIndex == kCom3) {
    driver.comDefaults[kCom3] = alternative ? kAlternativeCom3 : kStandardCom3;
  } else {
    driver.comDefaults[kCom4] = alternative ? kAlternativeCom4 : kStandardCom4;
  }
}

// Frees the rings and the record, each only if allocated, and clears the pointer.
void Release(SerialDriver& driver, PortRecord*& port) {
  platform::Heap& heap = driver.pc.heap;
  if (port == nullptr) return;
  heap.Release(port->inBuf);
  port->inBuf = nullptr;
  heap.Release(port->outBuf);
  port->outBuf = nullptr;
  // The record was built by placement new in a heap block, so its destructor is called by hand
  // before the block goes back. The rings go first because their pointers live in the record.
  port->~PortRecord();
  heap.Release(port);
  port = nullptr;
}

// Which mask register and bit belong to the port's IRQ.
struct IrqMaskBit {
  std::uint16_t maskPort;
  std::uint8_t bit;
};
// IRQ 4 gives bit 10h in the master's mask; IRQ 10 is the slave's input 2 and gives bit 04h in the
// slave's mask.
IrqMaskBit MaskBitOf(std::uint8_t irq) {
  if (irq < pic::kFirstSlaveIrq) return {pic::kMasterData, static_cast<std::uint8_t>(1u << irq)};
  return {pic::kSlaveData, static_cast<std::uint8_t>(1u << (irq - pic::kFirstSlaveIrq))};
}

// Needs the rings and their sizes already in the record. It leaves the address, slots and saved
// state alone, as OpenPort has set them by then.
void InitialiseRecord(PortRecord& port) {
  port.swFlowMode = 0;
  port.xoffReceived = false;
  port.xoffSent = false;
  port.xonChar = software_flow::kXon;
  port.xoffChar = software_flow::kXoff;
  port.flowLines = 0;
  port.ctsDsrMask = 0;
  port.inputHeld = false;
  port.txHold = tx_hold::kNone;
  port.inCount = 0;
  port.outCount = 0;
  // Head and tail are equal both in an empty ring and in a full one, so the counts tell the two
  // apart. After ten stores into a ring of 10, inHead is back at inBuf with inCount at 10.
  port.inHead = port.inTail = port.inBuf;
  // The end pointers lie one past the last byte, where Advance wraps to the start.
  port.inEnd = port.inBuf + port.inSize;
  port.outHead = port.outTail = port.outBuf;
  port.outEnd = port.outBuf + port.outSize;
  port.overflowCount = 0;
  // EnableInterrupts later sets or clears kSlaveIrq in this value, so it must run after this
  // function.
  port.options = port_option::kOpenDefault;
  port.breakReceived = false;
  port.txIdle = true;
  port.bufferedOutput = true;
  port.thrIntEnabled = false;
  port.closeProc = &ClosePort;
  port.errorProc = &NoErrorProc;
  port.errorData = nullptr;
  port.abortFunc = &NeverAbort;
  port.stripClass = false;
  port.reserved[0] = port.reserved[1] = port.reserved[2] = nullptr;
  port.reserved8a = 1;
  port.reservedFlag = false;
  port.reserved8b = 0;
}

}  // namespace

}  // namespace serial::uart

namespace serial {

// The mode range repeats the cases of the switch in ChooseCom3Com4Set; a mode added there has to
// be admitted here, or OpenPort will not call it.
bool OpenChoosesAddress(std::uint8_t comIndex) {
  constexpr bool kModeChooses = uart::kAddressTableMode >= 0 && uart::kAddressTableMode <= 2;
  return kModeChooses && (comIndex == uart::kCom3 || comIndex == uart::kCom4);
}

}  // namespace serial

namespace serial::uart {

// A zero base, IRQ or vector means keep the present one, so IRQ 0 cannot be assigned. Only the
// defaults change: an open port keeps its base and vector, but EnableInterrupts reads the IRQ from
// here again.
void SetPortAddress(SerialDriver& driver, std::uint8_t comIndex, std::uint16_t base,
                    std::uint8_t irq, std::uint8_t vector) {
  driver.status = status::kOk;
  if (comIndex >= kComPorts || irq >= kIrqLines) {
    driver.status = status::kBadPortNumber;
    return;
  }
  ComDefault& com = driver.comDefaults[comIndex];
  if (base != 0) com.base = base;
  if (irq != 0) com.irq = irq;
  if (vector != 0) com.vector = vector;
}

// The steps that can fail come first: arguments, memory, the probes, free slots. No slot is
// claimed until all of them have passed, so a failure only has to release the memory, and the
// caller's pointer ends up null.
void OpenPort(SerialDriver& driver, PortRecord*& port, std::uint8_t comIndex, std::uint16_t inSize,
              std::uint16_t outSize) {
  driver.status = status::kOk;
  port = nullptr;
  if (!InRange(inSize, kSmallestRing, kLargestRing) ||
      !InRange(outSize, kSmallestRing, kLargestRing)) {
    driver.status = status::kBadRingSize;
    return;
  }
  // The COM index picks the defaults below; one outside them is refused before any table is
  // read.
  if (comIndex >= kComPorts) {
    driver.status = status::kBadPortNumber;
    return;
  }

  platform::Heap& heap = driver.pc.heap;
  void* block = heap.Allocate(sizeof(PortRecord));
  if (block == nullptr) {
    driver.status = status::kNoMemory;
    return;
  }
  port = new (block) PortRecord;
  // If the input ring cannot be allocated, the output ring is never tried, yet Release still reads
  // this pointer.
  port->outBuf = nullptr;
  port->inBuf = static_cast<std::uint8_t*>(heap.Allocate(inSize));
  if (port->inBuf != nullptr) port->outBuf = static_cast<std::uint8_t*>(heap.Allocate(outSize));
  if (port->inBuf == nullptr || port->outBuf == nullptr) {
    driver.status = status::kNoMemory;
    Release(driver, port);
    return;
  }
  port->inSize = inSize;
  port->outSize = outSize;

  // Has to come before the entry is copied, or the port would open with the old address.
  if (OpenChoosesAddress(comIndex)) ChooseCom3Com4Set(driver, comIndex);
  const ComDefault com = driver.comDefaults[comIndex];
  port->base = com.base;
  port->vector = com.vector;
  port->comIndex = comIndex;

  // The probes take a base address because Registers cannot be used yet: the port has no table
  // slot or window.
  if (!CheckReservedBits(driver, port->base) || !CheckIerReadback(driver, port->base)) {
    driver.status = status::kNoUart;
    Release(driver, port);
    return;
  }
  // Taken before the open changes the interrupt enables and the vector, since closing puts the
  // port back from this copy.
  SaveState(driver, port->base, port->saved);

  // Both searches finish before either slot is claimed, so running out of one kind leaves nothing
  // of the other to give back.
  int tableSlot = 0;
  while (tableSlot < kPortTableSlots && driver.portTable[tableSlot] != nullptr) ++tableSlot;
  int intSlot = 0;
  while (intSlot < kInterruptSlots && driver.intSlotTaken[intSlot]) ++intSlot;
  if (tableSlot == kPortTableSlots || intSlot == kInterruptSlots) {
    driver.status = status::kNoFreeSlot;
    Release(driver, port);
    return;
  }
  // Slot numbers in the record count from 1 and the arrays from 0, so each use subtracts 1, as
  // Registers does.
  port->tableSlot = static_cast<std::uint8_t>(tableSlot + 1);
  // Registers looks the window up here, so it must be in place before GetLineParams below makes
  // the first register access through the port.
  driver.portWindows[tableSlot] = driver.pc.ports.Window(port->base);
  port->intSlot = static_cast<std::uint8_t>(intSlot + 1);
  driver.intSlotTaken[intSlot] = true;
  // The handler finds the record through this table, so the entry has to be there before
  // interrupts are enabled.
  driver.portTable[tableSlot] = port;

  InitialiseRecord(*port);
  port->is8250B = DetectUartType(driver, port->base, false) == chips::uart::Variant::k8250B;
  std::int32_t baud = 0;
  std::uint8_t parity = 0, dataBits = 0, stopBits = 0;
  // The call is made for what it stores in the record: SetLineParams falls back on that framing
  // when it is given values out of range. The local copies are not used.
  GetLineParams(driver, *port, baud, parity, dataBits, stopBits, true);
  port->lineControl = 0;
  bool dtr = false, rts = false;
  // Loads modemControl from the chip, so that DisableInterrupts below clears OUT2 without
  // disturbing DTR and RTS.
  GetModemControl(driver, *port, dtr, rts);

  // DisableInterrupts picks the mask bit from this field, and EnableInterrupts sets it only
  // afterwards.
  port->irq = com.irq;
  // Starts from a quiet UART with nothing pending. The vector is not yet hooked, so there is none
  // to restore.
  DisableInterrupts(driver, *port, false);
  EnableInterrupts(driver, *port, true);
}

void OpenPortFull(SerialDriver& driver, PortRecord*& port, std::uint8_t comIndex, std::int32_t baud,
                  std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits,
                  std::uint16_t inSize, std::uint16_t outSize, std::uint16_t options) {
  OpenPort(driver, port, comIndex, inSize, outSize);
  if (driver.status != status::kOk) return;
  // Only a bad speed can fail here; odd framing values fall back to what OpenPort read from the
  // chip.
  SetLineParams(driver, *port, baud, parity, dataBits, stopBits);
  if (driver.status != status::kOk) {
    // Undoes the open by hand. The slot numbers are read from the record, so both slots are freed
    // before Release.
    DisableInterrupts(driver, *port, true);
    driver.portTable[port->tableSlot - 1] = nullptr;
    driver.intSlotTaken[port->intSlot - 1] = false;
    Release(driver, port);
    return;
  }
  // The caller's options replace the defaults, but kSlaveIrq reflects the IRQ in use. If it were
  // lost, the handler would send no EOI to the slave 8259 and its later interrupts would be held
  // back.
  port->options = static_cast<std::uint16_t>(options | (port->options & port_option::kSlaveIrq));
  const bool raise = (options & port_option::kRaiseLines) != 0;
  SetModemControl(driver, *port, raise, raise);
}

namespace {

// Until the UART has sent its last bit, for at most the time what it holds needs at the port's
// speed, and a tick more.
void WaitForTransmitterEmpty(SerialDriver& driver, PortRecord& port) {
  // The extra tick allows for a timer started partway through one.
  const std::int32_t ticks = driver.TicksToSend(port, driver.TransmitterDepth(port)) + 1;
  UartPorts uart = Registers(driver, port);
  EventTimer timer;
  driver.TimerStart(timer, ticks);
  while ((uart.Read(reg::kLsr) & lsr::kTransmitterEmpty) == 0 && !driver.TimerExpired(timer)) {
    // Sleeps until the next interrupt. The port's own are off by now, so the system tick does the
    // waking, and this must not run with interrupts disabled.
    driver.pc.cpu.Halt();
  }
}

}  // namespace

void ClosePort(SerialDriver& driver, PortRecord*& port) {
  driver.status = status::kOk;
  if (port == nullptr) return;
  PortRecord& record = *port;
  UartPorts uart = Registers(driver, record);
  // The vector stays hooked for the moment; both branches below put the old one back.
  DisableInterrupts(driver, record, false);
  if ((record.options & port_option::kFullRestore) != 0) {
    // The restore reprograms the speed, runs the type probe's loopback and resets the FIFOs:
    // what the transmitter still holds after a drain of the ring would be cut off.
    WaitForTransmitterEmpty(driver, record);
    RestoreState(driver, record.base, record.saved);
  } else {
    // The short close leaves speed and framing as they are and keeps DTR and RTS at their present
    // levels.
    driver.pc.cpu.SetVector(record.vector, record.saved.vector);
    uart.Write(reg::kMcr, static_cast<std::uint8_t>(record.modemControl & ~mcr::kOut2));
  }
  // Comes after the restore, which would otherwise overwrite MCR.
  if ((record.options & port_option::kDropLines) != 0) uart.Write(reg::kMcr, 0);
  uart.Read(reg::kLsr);
  uart.Read(reg::kMsr);
  uart.Read(reg::kRbr);
  uart.Read(reg::kIir);

  // `port` may be the PortTable slot itself (the exit-time close), so the slot numbers are
  // taken before the record goes.
  const int tableSlot = record.tableSlot;
  const int intSlot = record.intSlot;
  driver.intSlotTaken[intSlot - 1] = false;
  Release(driver, port);
  // When the caller passed its own pointer, Release cleared only that one, and this empties the
  // table entry.
  driver.portTable[tableSlot - 1] = nullptr;
}

void EnableInterrupts(SerialDriver& driver, PortRecord& port, bool hookVector) {
  platform::InterruptsOff off(driver.pc.cpu);
  platform::PortIo& io = driver.pc.ports;
  UartPorts uart = Registers(driver, port);
  port.ierValue = kNormalInterrupts;
  uart.Write(reg::kIer, 0);
  uart.Write(reg::kIer, kNormalInterrupts);
  // Reading the registers clears what was pending and gives the record its first status.
  // TransmitNext compares this modem status with the wanted CTS and DSR levels before it sends.
  port.lineStatus = uart.Read(reg::kLsr);
  port.modemStatus = uart.Read(reg::kMsr);
  uart.Read(reg::kRbr);
  uart.Read(reg::kIir);

  // Read again on each enable, so an IRQ changed through SetPortAddress takes effect here.
  port.irq = driver.comDefaults[port.comIndex].irq;
  const IrqMaskBit mask = MaskBitOf(port.irq);
  if (mask.maskPort == pic::kMasterData) {
    port.options &= static_cast<std::uint16_t>(~port_option::kSlaveIrq);
  } else {
    port.options |= port_option::kSlaveIrq;
  }
  // The vector is hooked before the IRQ is unmasked, so the first interrupt already finds the
  // handler.
  if (hookVector) driver.pc.cpu.SetVector(port.vector, HandlerEntry(driver, port.intSlot));

  // A set bit blocks an IRQ, and the other lines keep theirs: for IRQ 4, a mask of B8h becomes
  // A8h.
  io.Out(mask.maskPort, static_cast<std::uint8_t>(io.In(mask.maskPort) & ~mask.bit));
  if (mask.maskPort == pic::kSlaveData) {
    // The slave's requests reach the CPU through one input of the master, so that one must be open
    // as well.
    constexpr auto kCascadeBit = static_cast<std::uint8_t>(1u << pic::kCascadeIrq);
    io.Out(pic::kMasterData, static_cast<std::uint8_t>(io.In(pic::kMasterData) & ~kCascadeBit));
  }

  // OUT2 connects the UART to the interrupt line, so it goes on last, when vector and masks are
  // ready.
  port.modemControl = static_cast<std::uint8_t>(uart.Read(reg::kMcr) | mcr::kOut2);
  uart.Write(reg::kMcr, port.modemControl);
  port.txIdle = true;
  port.thrIntEnabled = false;
}

void DisableInterrupts(SerialDriver& driver, PortRecord& port, bool restoreVector) {
  platform::InterruptsOff off(driver.pc.cpu);
  platform::PortIo& io = driver.pc.ports;
  UartPorts uart = Registers(driver, port);
  // The stored value loses OUT2 too, so a later write of modemControl does not reconnect the line.
  port.modemControl &= static_cast<std::uint8_t>(~mcr::kOut2);
  uart.Write(reg::kMcr, port.modemControl);
  uart.Write(reg::kIer, 0);
  uart.Read(reg::kLsr);
  uart.Read(reg::kMsr);
  uart.Read(reg::kRbr);
  uart.Read(reg::kIir);
  const IrqMaskBit mask = MaskBitOf(port.irq);
  // Masks the port's own IRQ only; the cascade input stays open for other devices on the slave.
  io.Out(mask.maskPort, static_cast<std::uint8_t>(io.In(mask.maskPort) | mask.bit));
  if (restoreVector) driver.pc.cpu.SetVector(port.vector, port.saved.vector);
}

void ReportError(SerialDriver& driver, PortRecord& port, std::uint16_t code) {
  driver.status = code;
  if (port.errorProc != nullptr && port.errorProc != &NoErrorProc) {
    std::uint16_t passed = code;
    port.errorProc(port.errorData, passed);
  }
  // The error procedure gets the full code; the class is taken off only afterwards. The status is
  // read afresh, so a value the procedure put there is the one reduced.
  if (port.stripClass) driver.status = static_cast<std::uint16_t>(driver.status % kReportedClass);
}

}  // namespace serial::uart
