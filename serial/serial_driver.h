// The serial port driver: one object holding the status word, the table of open ports, the
// table of replaceable operations, the per-COM defaults and the interrupt slots.
//
// Start it in order: StartGenericLayer (table defaults, empty PortTable, exit-time close),
// StartUartLayer (binds the UART operations, frees the interrupt slots), StartTimer. Callers
// hold a PortRecord pointer, nil while the port is closed; open sets it, close clears it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "chips/isa_com_ports.h"
#include "chips/pic_8259.h"
#include "chips/uart_8250.h"
#include "chips/uart_variants.h"
#include "platform/platform.h"
#include "serial/driver_table.h"
#include "serial/event_timer.h"
#include "serial/port_record.h"
#include "serial/status_codes.h"

namespace serial {

inline constexpr int kPortTableSlots = 36;                                        // numbered 1..36
inline constexpr int kInterruptSlots = 4;                                         // numbered 1..4
inline constexpr int kComPorts = static_cast<int>(chips::isa::kComPorts.size());  // index 0..7
inline constexpr int kIrqLines = chips::pic::kIrqCount;                           // IRQ 0..15

// The bits of what ReadLineStatus (LSR) and ModemStatus (MSR) answer.
namespace lsr = chips::uart::lsr;
namespace msr = chips::uart::msr;

// A COM index's base address, IRQ and interrupt vector.
struct ComDefault {
  std::uint16_t base;
  std::uint8_t irq;
  std::uint8_t vector;
};
// A COM port's address and IRQ, with the vector a PC BIOS gives that IRQ.
constexpr ComDefault ComDefaultOf(chips::isa::ComPort port) {
  return {port.base, port.irq, chips::pic::VectorOf(port.irq)};
}

// UART types as DetectUartType answers them: the chip, or none when no UART answers.
using UartType = std::optional<chips::uart::Variant>;
// "No UART", "8250B", "8250A/16450", "16550" or "16550A".
std::string_view UartTypeName(UartType type);

// Whether opening this COM index gives it the driver's own COM3/COM4 address, IRQ and vector,
// whatever SetPortAddress left there.
bool OpenChoosesAddress(std::uint8_t comIndex);

class SerialDriver {
 public:
  explicit SerialDriver(platform::Platform& platform);
  // A driver that ends before the program's exit chain runs closes its open ports itself and
  // takes its exit-time close off the chain.
  ~SerialDriver();
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // Start-up, in this order.
  void StartGenericLayer();
  void StartUartLayer();
  // The timer reads the BIOS tick count at 0040:006Ch itself; it keeps no state.
  void StartTimer();

  // DriverTable operations, each called through its slot.
  void OpenPortFull(PortRecord*& port, std::uint8_t comIndex, std::int32_t baud,
                    std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits,
                    std::uint16_t inSize, std::uint16_t outSize, std::uint16_t options);
  void OpenPort(PortRecord*& port, std::uint8_t comIndex, std::uint16_t inSize,
                std::uint16_t outSize);
  void ClosePort(PortRecord*& port);
  void SetLineParams(PortRecord& port, std::int32_t baud, std::uint8_t parity,
                     std::uint8_t dataBits, std::uint8_t stopBits);
  void GetLineParams(PortRecord& port, std::int32_t& baud, std::uint8_t& parity,
                     std::uint8_t& dataBits, std::uint8_t& stopBits, bool fromHardware);
  void SetModemControl(PortRecord& port, bool dtr, bool rts);
  void GetModemControl(PortRecord& port, bool& dtr, bool& rts);
  void GetChar(PortRecord& port, std::uint8_t& ch);
  void PeekChar(PortRecord& port, std::uint8_t& ch, std::uint16_t n);
  void PutChar(PortRecord& port, std::uint8_t c);
  void KickTransmit(PortRecord& port);
  bool CharReady(PortRecord& port);
  bool OutputReady(PortRecord& port);
  void SendBreak(PortRecord& port);
  void EnableInterrupts(PortRecord& port, bool hookVector);
  void DisableInterrupts(PortRecord& port, bool restoreVector);
  void SaveUartState(PortRecord& port, UartSavedState& state);
  void RestoreUartState(PortRecord& port, const UartSavedState& state);
  void ReportError(PortRecord& port, std::uint16_t code);
  std::uint8_t ReadLineStatus(PortRecord& port);
  std::uint8_t ModemStatus(PortRecord& port);
  void SetHardwareFlow(PortRecord& port, bool enable, std::uint16_t high, std::uint16_t low,
                       std::uint16_t flags);
  std::uint8_t HardwareFlowState(PortRecord& port);
  void SetSoftwareFlow(PortRecord& port, bool enable, std::uint16_t high, std::uint16_t low,
                       std::uint8_t mode);
  std::uint8_t SoftwareFlowState(PortRecord& port);
  void SetFlowChars(PortRecord& port, std::uint8_t xon, std::uint8_t xoff, bool resume);
  void BufferCounts(PortRecord& port, std::uint16_t& inFree, std::uint16_t& outFree,
                    std::uint16_t& inUsed, std::uint16_t& outUsed);
  void FlushBuffers(PortRecord& port, bool input, bool output);
  void SetPortAddress(std::uint8_t comIndex, std::uint16_t base, std::uint8_t irq,
                      std::uint8_t vector);
  void PutCharHook(PortRecord& port, std::uint8_t c);

  // Generic operations, reaching the UART layer only through the table.
  // options := options AND NOT (bits AND NOT 1000h); the status is not touched.
  void ClearPortOptions(PortRecord& port, std::uint16_t bits);
  void SetDTR(PortRecord& port, bool on);  // slot 5, RTS as it is
  void SetRTS(PortRecord& port, bool on);  // slot 5, DTR as it is
  // The modem status through slot 20; bits outside keepMask are cleared after being reported.
  std::uint8_t ReadModemStatus(PortRecord& port, std::uint8_t keepMask);
  bool CarrierDetect(PortRecord& port);  // DCD; clears nothing

  // Timer and timed waits.
  std::int32_t TickCount();  // the BIOS tick count, 0 .. platform::kTicksPerDay - 1
  void TimerStart(EventTimer& timer, std::int32_t length);
  bool TimerExpired(EventTimer timer);
  // True ends a wait: 2923 when the timer expired, else 2926 when abortFunc answers true.
  bool TimeoutOrAbort(PortRecord& port, EventTimer timer);
  // Waits up to `limit` ticks for the output ring to empty; 12923 or 12926 through slot 18.
  void DrainOutput(PortRecord& port, std::uint16_t limit);
  std::uint16_t OutputFree(PortRecord& port);  // through slot 26
  // The ticks `bytes` characters take on the wire at the port's speed and framing, rounded up.
  std::int32_t TicksToSend(const PortRecord& port, std::int64_t bytes) const;
  // The bytes the UART may still hold once the output ring is empty, which a drain waits for.
  std::uint16_t TransmitterDepth(const PortRecord& port) const;

  // The result of the last operation: 0, or class * 10000 + code.
  std::uint16_t status = status::kOk;
  // Slots 1..36 at index 0..35; nil or an open port.
  std::array<PortRecord*, kPortTableSlots> portTable{};
  // The UART's registers of the port in each slot, bound when it opened.
  std::array<platform::PortWindow, kPortTableSlots> portWindows{};
  DriverTable table{};
  // Per COM index; changed by SetPortAddress and the COM3/COM4 choice at open.
  std::array<ComDefault, kComPorts> comDefaults;
  // Interrupt slots 1..4 at index 0..3: taken or free.
  std::array<bool, kInterruptSlots> intSlotTaken{};

  platform::Platform& pc;

 private:
  static void ExitClose(void* context);
  void CloseAllPorts();

  platform::ExitProcedure previousExitProc_;
  bool exitProcInstalled_ = false;
};

}  // namespace serial
