// UART detection, the FIFO switch, and saving and restoring a UART's state and vector.
#include "chips/pc_bios.h"
#include "platform/bios.h"
#include "platform/memory.h"
#include "serial/uart_layer.h"

namespace serial::uart {
namespace {

using chips::uart::Variant;

// BIOS model bytes and the INT 15h system configuration call.
using chips::bios::kModelAt;
constexpr std::uint8_t kSubmodelInvalid = 0x80;
constexpr std::uint8_t kLastAtSubmodel = 3;

constexpr std::uint8_t kScratchProbe = 0xF0;
constexpr std::uint8_t kRestoreFifoTrigger = 8;
constexpr std::uint8_t kFifoOff = 0;
// FCR's values that switch the FIFO on with a receive trigger level.
constexpr std::uint8_t FifoOn(std::uint8_t trigger) {
  return static_cast<std::uint8_t>(fcr::kEnable | trigger);
}

}  // namespace

bool IsPs2Machine(SerialDriver& driver) {
  platform::Memory& memory = driver.pc.memory;
  if (memory.Read8(platform::kRomBiosSegment, platform::kModelByteOffset) > kModelAt) {
    return false;
  }
  platform::Registers regs;
  regs.ax = chips::bios::kGetSystemConfiguration;
  regs.es = 0;
  regs.bx = 0;
  driver.pc.bios.System(regs);
  if (regs.carry || (regs.es == 0 && regs.bx == 0)) return false;
  const std::uint8_t model = memory.Read8(
      regs.es, static_cast<std::uint16_t>(regs.bx + chips::bios::config_table::kModel));
  const std::uint8_t submodel = memory.Read8(
      regs.es, static_cast<std::uint16_t>(regs.bx + chips::bios::config_table::kSubmodel));
  if ((submodel & kSubmodelInvalid) != 0) return false;
  return model < kModelAt || (model == kModelAt && submodel > kLastAtSubmodel);
}

bool CheckReservedBits(SerialDriver& driver, std::uint16_t base) {
  const UartAt uart(driver.pc.ports, base);
  const bool ierClear = (uart.Read(reg::kIer) & ier::kReserved) == 0;
  const bool iirClear = (uart.Read(reg::kIir) & iir::kReserved) == 0;
  const bool mcrClear = (uart.Read(reg::kMcr) & mcr::kReserved) == 0;
  return ierClear && iirClear && mcrClear;
}

bool CheckIerReadback(SerialDriver& driver, std::uint16_t base) {
  const UartAt uart(driver.pc.ports, base);
  const std::uint8_t saved = uart.Read(reg::kIer);
  uart.Write(reg::kIer, 0);
  const std::uint8_t readBack = uart.Read(reg::kIer);
  uart.Write(reg::kIer, saved);
  return readBack == 0;
}

UartType DetectUartType(SerialDriver& driver, std::uint16_t base, bool presenceTest) {
  if (presenceTest && (!CheckReservedBits(driver, base) || !CheckIerReadback(driver, base))) {
    return std::nullopt;
  }
  const UartAt uart(driver.pc.ports, base);
  const std::uint8_t scratch = uart.Read(reg::kScr);
  uart.Write(reg::kScr, kScratchProbe);
  if (uart.Read(reg::kScr) != kScratchProbe) return Variant::k8250B;
  uart.Write(reg::kScr, scratch);

  const std::uint8_t before = uart.Read(reg::kIir);
  uart.Write(reg::kFcr, FifoOn(fcr::kTrigger14));
  const std::uint8_t after = uart.Read(reg::kIir);
  if ((before & iir::kFifoMask) != iir::kFifoUsable) {
    // The FIFO was off: leave it off.
    uart.Write(reg::kFcr, fcr::kEnable);
    uart.Write(reg::kFcr, kFifoOff);
  }
  switch (after & iir::kFifoMask) {
    case iir::kFifoUsable:
      return Variant::k16550A;
    case iir::kFifoUnusable:
      return Variant::k16550;
    default:
      // 00b, and 01b, which no chip of the family gives: no sign of a FIFO that works.
      return Variant::k16450;
  }
}

void SetFifo(SerialDriver& driver, std::uint16_t base, bool on, std::uint8_t trigger) {
  const UartAt uart(driver.pc.ports, base);
  uart.Write(reg::kFcr, fcr::kEnable);
  if (!on) {
    uart.Write(reg::kFcr, kFifoOff);
  } else if (trigger < 4) {
    uart.Write(reg::kFcr, FifoOn(fcr::kTrigger1));
  } else if (trigger < 8) {
    uart.Write(reg::kFcr, FifoOn(fcr::kTrigger4));
  } else if (trigger < 14) {
    uart.Write(reg::kFcr, FifoOn(fcr::kTrigger8));
  } else {
    uart.Write(reg::kFcr, FifoOn(fcr::kTrigger14));
  }
}

void SaveState(SerialDriver& driver, std::uint16_t base, UartSavedState& state) {
  const UartAt uart(driver.pc.ports, base);
  state.ier = uart.Read(reg::kIer);
  state.mcr = uart.Read(reg::kMcr);
  state.lcr = uart.Read(reg::kLcr);
  {
    platform::InterruptsOff off(driver.pc.cpu);
    uart.Write(reg::kLcr, static_cast<std::uint8_t>(state.lcr | lcr::kDlab));
    state.dll = uart.Read(reg::kDll);
    state.dlm = uart.Read(reg::kDlm);
    uart.Write(reg::kLcr, state.lcr);
  }
  if (DetectUartType(driver, base, false) == Variant::k16550A) {
    state.iir = uart.Read(reg::kIir);
  }
  for (const ComDefault& com : driver.comDefaults) {
    if (com.base == base) {
      state.vector = driver.pc.cpu.GetVector(com.vector);
      break;
    }
  }
}

void RestoreState(SerialDriver& driver, std::uint16_t base, const UartSavedState& state) {
  const UartAt uart(driver.pc.ports, base);
  uart.Write(reg::kIer, state.ier);
  uart.Write(reg::kMcr, state.mcr);
  {
    platform::InterruptsOff off(driver.pc.cpu);
    uart.Write(reg::kLcr, static_cast<std::uint8_t>(state.lcr | lcr::kDlab));
    uart.Write(reg::kDll, state.dll);
    uart.Write(reg::kDlm, state.dlm);
    uart.Write(reg::kLcr, state.lcr);
  }
  if (DetectUartType(driver, base, false) == Variant::k16550A) {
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
  port.lineStatus = uart.Read(reg::kLsr);
  port.modemStatus = uart.Read(reg::kMsr);
  uart.Read(reg::kRbr);
  uart.Read(reg::kIir);
}

}  // namespace serial::uart
