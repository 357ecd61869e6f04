// UART detection, the FIFO switch, and saving and restoring a UART's state and vector.
#include "platform/bios.h"
#include "platform/memory.h"
#include "serial/uart_layer.h"

namespace serial::uart {
namespace {

// BIOS model bytes and the INT 15h system configuration call.
constexpr std::uint8_t kModelAt = 0xFC;
constexpr std::uint16_t kGetSystemConfiguration = 0xC000;
// The configuration table starts with a two-byte length, so the model byte is at offset 2 and the
// submodel at 3.
constexpr std::uint16_t kTableModel = 2;
constexpr std::uint16_t kTableSubmodel = 3;
constexpr std::uint8_t kSubmodelInvalid = 0x80;
constexpr std::uint8_t kLastAtSubmodel = 3;

constexpr std::uint8_t kScratchProbe = 0xF0;
// IIR tells whether the FIFO was on but not its trigger level, and FCR cannot be read back, so a
// restored FIFO gets this level.
constexpr std::uint8_t kRestoreFifoTrigger = 8;

}  // namespace

// Combines the ROM model byte with the BIOS configuration table. A ROM byte above 0xFC ends the
// test at once. In the table, model 0xF8 answers true, 0xFC with submodel 4 true, and 0xFC with
// submodel 1 false.
bool IsPs2Machine(SerialDriver& driver) {
  platform::Memory& memory = driver.pc.memory;
  if (memory.Read8(platform::kRomBiosSegment, platform::kModelByteOffset) > kModelAt) {
    return false;
  }
  platform::Registers regs;
  regs.ax = kGetSystemConfiguration;
  // Cleared first, so that a BIOS that returns without setting carry or filling in a table address
  // is still recognised below.
  regs.es = 0;
  regs.bx = 0;
  driver.pc.bios.System(regs);
  if (regs.carry || (regs.es == 0 && regs.bx == 0)) return false;
  const std::uint8_t model =
      memory.Read8(regs.es, static_cast<std::uint16_t>(regs.bx + kTableModel));
  const std::uint8_t submodel =
      memory.Read8(regs.es, static_cast<std::uint16_t>(regs.bx + kTableSubmodel));
  if ((submodel & kSubmodelInvalid) != 0) return false;
  return model < kModelAt || (model == kModelAt && submodel > kLastAtSubmodel);
}

// An address where nothing answers typically reads as 0xFF, which has the reserved bits set and so
// fails here. This test only reads.
bool CheckReservedBits(SerialDriver& driver, std::uint16_t base) {
  UartPorts uart = Registers(driver, base);
  const bool ierClear = (uart.Read(uart_reg::kIer) & ier::kReserved) == 0;
  const bool iirClear = (uart.Read(uart_reg::kIir) & iir::kReserved) == 0;
  const bool mcrClear = (uart.Read(uart_reg::kMcr) & mcr::kReserved) == 0;
  return ierClear && iirClear && mcrClear;
}

// A register that holds a written 0 shows that something is there. The old IER value goes back
// before the result is judged, so a failed test restores it too.
bool CheckIerReadback(SerialDriver& driver, std::uint16_t base) {
  UartPorts uart = Registers(driver, base);
  const std::uint8_t saved = uart.Read(uart_reg::kIer);
  uart.Write(uart_reg::kIer, 0);
  const std::uint8_t readBack = uart.Read(uart_reg::kIer);
  uart.Write(uart_reg::kIer, saved);
  return readBack == 0;
}

// With `presenceTest` false the answer is never `kNone`, so such callers must already know that a
// UART is there. A scratch register that does not hold the probe value means 8250B; otherwise the
// FIFO bits in IIR decide.
UartType DetectUartType(SerialDriver& driver, std::uint16_t base, bool presenceTest) {
  if (presenceTest && (!CheckReservedBits(driver, base) || !CheckIerReadback(driver, base))) {
    return UartType::kNone;
  }
  UartPorts uart = Registers(driver, base);
  const std::uint8_t scratch = uart.Read(uart_reg::kScr);
  uart.Write(uart_reg::kScr, kScratchProbe);
  if (uart.Read(uart_reg::kScr) != kScratchProbe) return UartType::k8250B;
  uart.Write(uart_reg::kScr, scratch);

  // Read before FCR is written, because that write can change the very bits that tell whether the
  // FIFO was already on.
  const std::uint8_t before = uart.Read(uart_reg::kIir);
  uart.Write(uart_reg::kFcr, fcr::kTrigger14);
  const std::uint8_t after = uart.Read(uart_reg::kIir);
  if ((before & iir::kFifoMask) != iir::kFifoUsable) {
    // The FIFO was off: leave it off.
    uart.Write(uart_reg::kFcr, fcr::kEnable);
    uart.Write(uart_reg::kFcr, fcr::kOff);
  }
  switch (after & iir::kFifoMask) {
    case iir::kFifoUsable:
      return UartType::k16550A;
    case iir::kFifoUnusable:
      return UartType::k16550;
    default:
      // 00b, and 01b, which no chip of the family gives: no sign of a FIFO that works.
      return UartType::k16450;
  }
}

// A trigger between two levels is rounded down: 8 to 13 give the 8-byte level, 3 gives the 1-byte
// level, and 14 or more gives 14.
void SetFifo(SerialDriver& driver, std::uint16_t base, bool on, std::uint8_t trigger) {
  UartPorts uart = Registers(driver, base);
  uart.Write(uart_reg::kFcr, fcr::kEnable);
  if (!on) {
    uart.Write(uart_reg::kFcr, fcr::kOff);
  } else if (trigger < 4) {
    uart.Write(uart_reg::kFcr, fcr::kTrigger1);
  } else if (trigger < 8) {
    uart.Write(uart_reg::kFcr, fcr::kTrigger4);
  } else if (trigger < 14) {
    uart.Write(uart_reg::kFcr, fcr::kTrigger8);
  } else {
    uart.Write(uart_reg::kFcr, fcr::kTrigger14);
  }
}

void SaveState(SerialDriver& driver, std::uint16_t base, UartSavedState& state) {
  UartPorts uart = Registers(driver, base);
  state.ier = uart.Read(uart_reg::kIer);
  state.mcr = uart.Read(uart_reg::kMcr);
  state.lcr = uart.Read(uart_reg::kLcr);
  {
    // While DLAB is set, the divisor latches replace the data register and IER at their addresses.
    // A handler running now would take a divisor byte for received data.
    platform::InterruptsOff off(driver.pc.cpu);
    uart.Write(uart_reg::kLcr, static_cast<std::uint8_t>(state.lcr | lcr::kDlab));
    state.dll = uart.Read(uart_reg::kDll);
    state.dlm = uart.Read(uart_reg::kDlm);
    uart.Write(uart_reg::kLcr, state.lcr);
  }
  if (DetectUartType(driver, base, false) == UartType::k16550A) {
    // Read after the probe, which turns a FIFO that was off back off, so these bits still show the
    // state found on entry.
    state.iir = uart.Read(uart_reg::kIir);
  }
  // The vector is looked up through the COM defaults. For a base that no entry has, `state.vector`
  // keeps its previous value.
  for (const ComDefault& com : driver.comDefaults) {
    if (com.base == base) {
      state.vector = driver.pc.cpu.GetVector(com.vector);
      break;
    }
  }
}

void RestoreState(SerialDriver& driver, std::uint16_t base, const UartSavedState& state) {
  UartPorts uart = Registers(driver, base);
  // IER shares its address with the divisor's high byte, so it is written before DLAB is set.
  uart.Write(uart_reg::kIer, state.ier);
  uart.Write(uart_reg::kMcr, state.mcr);
  {
    platform::InterruptsOff off(driver.pc.cpu);
    uart.Write(uart_reg::kLcr, static_cast<std::uint8_t>(state.lcr | lcr::kDlab));
    uart.Write(uart_reg::kDll, state.dll);
    uart.Write(uart_reg::kDlm, state.dlm);
    uart.Write(uart_reg::kLcr, state.lcr);
  }
  if (DetectUartType(driver, base, false) == UartType::k16550A) {
    SetFifo(driver, base, (state.iir & iir::kFifoMask) == iir::kFifoUsable, kRestoreFifoTrigger);
  }
  for (const ComDefault& com : driver.comDefaults) {
    if (com.base == base) driver.pc.cpu.SetVector(com.vector, state.vector);
  }
}

void SaveUartState(SerialDriver& driver, PortRecord& port, UartSavedState& state) {
  SaveState(driver, port.base, state);
}

void RestoreUartState(SerialDriver& driver, PortRecord& port, const UartSavedState& state) {
  RestoreState(driver, port.base, state);
  UartPorts uart = Registers(driver, port);
  // The restore may leave old conditions behind. These reads refresh the record's status copies,
  // then discard a waiting byte and a pending interrupt indication.
  port.lineStatus = uart.Read(uart_reg::kLsr);
  port.modemStatus = uart.Read(uart_reg::kMsr);
  uart.Read(uart_reg::kRbr);
  uart.Read(uart_reg::kIir);
}

}  // namespace serial::uart
