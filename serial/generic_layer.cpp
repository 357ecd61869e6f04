// The generic layer: the status word, the PortTable, the DriverTable with its defaults, the
// error path and the exit-time close. Every table operation is called through its slot.
#include <type_traits>

#include "serial/serial_driver.h"

namespace serial {
namespace {

constexpr std::array<ComDefault, kComPorts> kBuiltInComDefaults = [] {
  std::array<ComDefault, kComPorts> defaults{};
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    defaults[i] = ComDefaultOf(chips::isa::kComPorts[i]);
  }
  return defaults;
}();

using chips::uart::mcr::kDtr;
using chips::uart::mcr::kRts;
// As a keepMask this clears nothing after the status is reported.
constexpr std::uint8_t kKeepAll = 0xFF;

// The default of a slot: reports the operation as not supported and answers false or 0.
template <typename Entry>
struct Unsupported;
template <typename Result, typename... Args>
struct Unsupported<Result (*)(SerialDriver&, Args...)> {
  // The arguments are ignored, so reference results are left as the caller had them: GetChar on an
  // unbound slot does not change ch. Callers must look at the status, not at the output.
  static Result Run(SerialDriver& driver, Args...) {
    driver.status = status::kNotSupported;
    // Discarded at compile time for void slots, which have no value to make.
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
};

// Entry is deduced from the slot itself, so a changed signature in DriverTable needs no change
// here.
template <typename Entry>
void SetDefault(Entry& entry) {
  entry = &Unsupported<Entry>::Run;
}

}  // namespace

// Leaves the code as it is, so installing it has no effect on the reported error.
void NoErrorProc(void*, std::uint16_t&) {}
bool NeverAbort() {
  return false;
}

std::string_view UartTypeName(UartType type) {
  if (!type) return "No UART";
  // The probe cannot tell an 8250A from a 16450: the two are one to a program.
  if (*type == chips::uart::Variant::k16450) return "8250A/16450";
  return chips::uart::SheetOf(*type).name;
}

// The table starts with null slots, so StartGenericLayer must run before any operation is
// dispatched.
SerialDriver::SerialDriver(platform::Platform& platform)
    : comDefaults(kBuiltInComDefaults), pc(platform) {}

// Does nothing if the generic layer was never started or ExitClose has already run, since both
// leave the flag false.
SerialDriver::~SerialDriver() {
  if (!exitProcInstalled_) return;
  CloseAllPorts();
  const platform::ExitProcedure head = pc.process.GetExitProc();
  // The chain is restored only while this driver's entry is at its head; writing the old head back
  // otherwise would drop a procedure installed later.
  if (head.entry == &SerialDriver::ExitClose && head.context == this) {
    pc.process.SetExitProc(previousExitProc_);
  }
  exitProcInstalled_ = false;
}

// Must run before the UART layer binds its operations, because it overwrites the slots. It empties
// the port table without closing anything, so no port may be open.
void SerialDriver::StartGenericLayer() {
  SetDefault(table.openPortFull);
  SetDefault(table.openPort);
  SetDefault(table.closePort);
  SetDefault(table.setLineParams);
  SetDefault(table.getLineParams);
  SetDefault(table.setModemControl);
  SetDefault(table.getModemControl);
  SetDefault(table.getChar);
  SetDefault(table.peekChar);
  SetDefault(table.putChar);
  SetDefault(table.kickTransmit);
  SetDefault(table.charReady);
  SetDefault(table.outputReady);
  SetDefault(table.sendBreak);
  SetDefault(table.enableInterrupts);
  SetDefault(table.disableInterrupts);
  SetDefault(table.saveUartState);
  SetDefault(table.restoreUartState);
  table.reportError = nullptr;
  SetDefault(table.readLineStatus);
  SetDefault(table.modemStatus);
  SetDefault(table.setHardwareFlow);
  SetDefault(table.hardwareFlowState);
  SetDefault(table.setSoftwareFlow);
  SetDefault(table.softwareFlowState);
  SetDefault(table.setFlowChars);
  SetDefault(table.bufferCounts);
  SetDefault(table.flushBuffers);
  SetDefault(table.setPortAddress);
  portTable.fill(nullptr);
  // Hooks the exit chain once even if start-up is repeated. A second hook would save ExitClose as
  // its own predecessor, and the chain would never get past it.
  if (!exitProcInstalled_) {
    previousExitProc_ = pc.process.GetExitProc();
    pc.process.SetExitProc({&SerialDriver::ExitClose, this});
    exitProcInstalled_ = true;
  }
  SetDefault(table.putCharHook);
}

// Static because the exit chain holds a plain function and a context pointer. It unlinks itself
// before closing ports, and clearing the flag keeps the destructor from closing them again.
void SerialDriver::ExitClose(void* context) {
  auto& driver = *static_cast<SerialDriver*>(context);
  driver.pc.process.SetExitProc(driver.previousExitProc_);
  driver.exitProcInstalled_ = false;
  driver.CloseAllPorts();
}

void SerialDriver::CloseAllPorts() {
  for (PortRecord*& slot : portTable) {
    // Closes through the port's own closeProc, not slot 2. The slot is passed by reference, so the
    // procedure can clear the table entry itself.
    if (slot != nullptr) slot->closeProc(*this, slot);
  }
}

// Table dispatch.

void SerialDriver::OpenPortFull(PortRecord*& port, std::uint8_t comIndex, std::int32_t baud,
                                std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits,
                                std::uint16_t inSize, std::uint16_t outSize,
                                std::uint16_t options) {
  // The port pointer travels by reference through the slot, so the bound operation can set it for
  // the caller.
  table.openPortFull(*this, port, comIndex, baud, parity, dataBits, stopBits, inSize, outSize,
                     options);
}
void SerialDriver::OpenPort(PortRecord*& port, std::uint8_t comIndex, std::uint16_t inSize,
                            std::uint16_t outSize) {
  table.openPort(*this, port, comIndex, inSize, outSize);
}
void SerialDriver::ClosePort(PortRecord*& port) {
  table.closePort(*this, port);
}
void SerialDriver::SetLineParams(PortRecord& port, std::int32_t baud, std::uint8_t parity,
                                 std::uint8_t dataBits, std::uint8_t stopBits) {
  table.setLineParams(*this, port, baud, parity, dataBits, stopBits);
}
void SerialDriver::GetLineParams(PortRecord& port, std::int32_t& baud, std::uint8_t& parity,
                                 std::uint8_t& dataBits, std::uint8_t& stopBits,
                                 bool fromHardware) {
  table.getLineParams(*this, port, baud, parity, dataBits, stopBits, fromHardware);
}
void SerialDriver::SetModemControl(PortRecord& port, bool dtr, bool rts) {
  table.setModemControl(*this, port, dtr, rts);
}
void SerialDriver::GetModemControl(PortRecord& port, bool& dtr, bool& rts) {
  table.getModemControl(*this, port, dtr, rts);
}
void SerialDriver::GetChar(PortRecord& port, std::uint8_t& ch) {
  table.getChar(*this, port, ch);
}
void SerialDriver::PeekChar(PortRecord& port, std::uint8_t& ch, std::uint16_t n) {
  table.peekChar(*this, port, ch, n);
}
void SerialDriver::PutChar(PortRecord& port, std::uint8_t c) {
  table.putChar(*this, port, c);
}
void SerialDriver::KickTransmit(PortRecord& port) {
  table.kickTransmit(*this, port);
}
bool SerialDriver::CharReady(PortRecord& port) {
  return table.charReady(*this, port);
}
bool SerialDriver::OutputReady(PortRecord& port) {
  return table.outputReady(*this, port);
}
void SerialDriver::SendBreak(PortRecord& port) {
  table.sendBreak(*this, port);
}
void SerialDriver::EnableInterrupts(PortRecord& port, bool hookVector) {
  table.enableInterrupts(*this, port, hookVector);
}
void SerialDriver::DisableInterrupts(PortRecord& port, bool restoreVector) {
  table.disableInterrupts(*this, port, restoreVector);
}
void SerialDriver::SaveUartState(PortRecord& port, UartSavedState& state) {
  table.saveUartState(*this, port, state);
}
void SerialDriver::RestoreUartState(PortRecord& port, const UartSavedState& state) {
  table.restoreUartState(*this, port, state);
}
void SerialDriver::ReportError(PortRecord& port, std::uint16_t code) {
  // Slot 18 has no default; until a driver binds it a report only sets the status.
  if (table.reportError == nullptr) {
    status = code;
    return;
  }
  // Once bound, the slot's operation alone decides what the status becomes.
  table.reportError(*this, port, code);
}
std::uint8_t SerialDriver::ReadLineStatus(PortRecord& port) {
  return table.readLineStatus(*this, port);
}
std::uint8_t SerialDriver::ModemStatus(PortRecord& port) {
  return table.modemStatus(*this, port);
}
void SerialDriver::SetHardwareFlow(PortRecord& port, bool enable, std::uint16_t high,
                                   std::uint16_t low, std::uint16_t flags) {
  table.setHardwareFlow(*this, port, enable, high, low, flags);
}
std::uint8_t SerialDriver::HardwareFlowState(PortRecord& port) {
  return table.hardwareFlowState(*this, port);
}
void SerialDriver::SetSoftwareFlow(PortRecord& port, bool enable, std::uint16_t high,
                                   std::uint16_t low, std::uint8_t mode) {
  table.setSoftwareFlow(*this, port, enable, high, low, mode);
}
std::uint8_t SerialDriver::SoftwareFlowState(PortRecord& port) {
  return table.softwareFlowState(*this, port);
}
void SerialDriver::SetFlowChars(PortRecord& port, std::uint8_t xon, std::uint8_t xoff,
                                bool resume) {
  table.setFlowChars(*this, port, xon, xoff, resume);
}
void SerialDriver::BufferCounts(PortRecord& port, std::uint16_t& inFree, std::uint16_t& outFree,
                                std::uint16_t& inUsed, std::uint16_t& outUsed) {
  table.bufferCounts(*this, port, inFree, outFree, inUsed, outUsed);
}
void SerialDriver::FlushBuffers(PortRecord& port, bool input, bool output) {
  table.flushBuffers(*this, port, input, output);
}
void SerialDriver::SetPortAddress(std::uint8_t comIndex, std::uint16_t base, std::uint8_t irq,
                                  std::uint8_t vector) {
  table.setPortAddress(*this, comIndex, base, irq, vector);
}
void SerialDriver::PutCharHook(PortRecord& port, std::uint8_t c) {
  table.putCharHook(*this, port, c);
}

// Generic operations.

void SerialDriver::ClearPortOptions(PortRecord& port, std::uint16_t bits) {
  const auto clear = static_cast<std::uint16_t>(bits & ~port_option::kSlaveIrq);
  port.options &= static_cast<std::uint16_t>(~clear);
}

void SerialDriver::SetDTR(PortRecord& port, bool on) {
  SetModemControl(port, on, (port.modemControl & kRts) != 0);
}

void SerialDriver::SetRTS(PortRecord& port, bool on) {
  SetModemControl(port, (port.modemControl & kDtr) != 0, on);
}

// Returns the full status and then stores the masked one: with BBh and keepMask F0h the caller
// gets BBh and B0h remains, so the change bits are reported once.
std::uint8_t SerialDriver::ReadModemStatus(PortRecord& port, std::uint8_t keepMask) {
  {
    // Keeps the handler from updating modemStatus between the slot's answer and the store, which
    // would overwrite its update.
    platform::InterruptsOff off(pc.cpu);
    port.modemStatus = ModemStatus(port);
  }
  const std::uint8_t result = port.modemStatus;
  {
    platform::InterruptsOff off(pc.cpu);
    // The load and the store are separate atomic accesses, so interrupts stay off across both.
    port.modemStatus = static_cast<std::uint8_t>(port.modemStatus & keepMask);
  }
  return result;
}

bool SerialDriver::CarrierDetect(PortRecord& port) {
  return (ReadModemStatus(port, kKeepAll) & msr::kDcd) != 0;
}

}  // namespace serial
