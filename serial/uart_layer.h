// The UART layer's operations: what it binds into the DriverTable, and the internal steps its
// parts share. Only the driver's own files include this.
#pragma once

#include <cstdint>

#include "chips/pic_8259.h"
#include "chips/uart_8250.h"
#include "serial/serial_driver.h"
#include "serial/uart_ports.h"

namespace serial::uart {

// The chips by their data sheets' names: the UART's registers (reg::kLsr) with their bits
// (ier::, iir::, fcr::, lcr::, mcr::; lsr:: and msr:: come with the driver), and the 8259s.
namespace reg = chips::uart;
namespace ier = chips::uart::ier;
namespace iir = chips::uart::iir;
namespace fcr = chips::uart::fcr;
namespace lcr = chips::uart::lcr;
namespace mcr = chips::uart::mcr;
namespace pic = chips::pic;

// The interrupts the driver runs with: received data, line status and modem status (0Dh), and
// with the transmitter's too while it sends (0Fh).
inline constexpr std::uint8_t kNormalInterrupts =
    ier::kReceivedData | ier::kLineStatus | ier::kModemStatus;
inline constexpr std::uint8_t kSendingInterrupts = kNormalInterrupts | ier::kThrEmpty;

inline UartPorts Registers(SerialDriver& driver, const PortRecord& port) {
  return UartPorts(driver.portWindows[port.tableSlot - 1u]);
}

// Detection and state (uart_detect.cpp).
bool IsPs2Machine(SerialDriver& driver);
bool CheckReservedBits(SerialDriver& driver, std::uint16_t base);
bool CheckIerReadback(SerialDriver& driver, std::uint16_t base);
// Probing writes the scratch and FIFO control registers, so it is not a passive query.
UartType DetectUartType(SerialDriver& driver, std::uint16_t base, bool presenceTest);
void SetFifo(SerialDriver& driver, std::uint16_t base, bool on, std::uint8_t trigger);
// The saved vector comes from the COM defaults entry with this base.
void SaveState(SerialDriver& driver, std::uint16_t base, UartSavedState& state);
// Registers, FIFO and vector; not the status re-read that slot 17 adds.
void RestoreState(SerialDriver& driver, std::uint16_t base, const UartSavedState& state);
void SaveUartState(SerialDriver& driver, PortRecord& port, UartSavedState& state);
void RestoreUartState(SerialDriver& driver, PortRecord& port, const UartSavedState& state);

// Open and close (uart_open.cpp).
void SetPortAddress(SerialDriver& driver, std::uint8_t comIndex, std::uint16_t base,
                    std::uint8_t irq, std::uint8_t vector);
// `port` is null after a failed open, and the reason is in the driver's status.
void OpenPort(SerialDriver& driver, PortRecord*& port, std::uint8_t comIndex, std::uint16_t inSize,
              std::uint16_t outSize);
void OpenPortFull(SerialDriver& driver, PortRecord*& port, std::uint8_t comIndex, std::int32_t baud,
                  std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits,
                  std::uint16_t inSize, std::uint16_t outSize, std::uint16_t options);
// Takes the pointer by reference because it frees the record and clears the caller's pointer.
void ClosePort(SerialDriver& driver, PortRecord*& port);
void EnableInterrupts(SerialDriver& driver, PortRecord& port, bool hookVector);
// With `restoreVector` false the port's handler stays hooked, and the caller must put the old
// vector back or hook again.
void DisableInterrupts(SerialDriver& driver, PortRecord& port, bool restoreVector);
// Needs a live record, since the callback and the class-stripping choice are kept there.
void ReportError(SerialDriver& driver, PortRecord& port, std::uint16_t code);

// Interrupt service (uart_isr.cpp).
platform::InterruptVector HandlerEntry(SerialDriver& driver, std::uint8_t intSlot);
// Call only with a byte in the output ring: the count is decremented without a check. If a modem
// line or a received XOFF forbids sending, it records the reason in `txHold` and leaves the ring
// alone.
void TransmitNext(SerialDriver& driver, PortRecord& port);
// Bypasses the ring and the flow control tests, which lets the handler send an XOFF while output
// is held. It polls until the holding register is empty.
void SendImmediate(SerialDriver& driver, PortRecord& port, std::uint8_t byte);

// Rings (uart_rings.cpp).
void GetChar(SerialDriver& driver, PortRecord& port, std::uint8_t& ch);
void PeekChar(SerialDriver& driver, PortRecord& port, std::uint8_t& ch, std::uint16_t n);
void PutChar(SerialDriver& driver, PortRecord& port, std::uint8_t c);
void KickTransmit(SerialDriver& driver, PortRecord& port);
bool CharReady(SerialDriver& driver, PortRecord& port);
bool OutputReady(SerialDriver& driver, PortRecord& port);
void BufferCounts(SerialDriver& driver, PortRecord& port, std::uint16_t& inFree,
                  std::uint16_t& outFree, std::uint16_t& inUsed, std::uint16_t& outUsed);
void FlushBuffers(SerialDriver& driver, PortRecord& port, bool input, bool output);

// Line and modem control (uart_line.cpp).
void SetLineParams(SerialDriver& driver, PortRecord& port, std::int32_t baud, std::uint8_t parity,
                   std::uint8_t dataBits, std::uint8_t stopBits);
void GetLineParams(SerialDriver& driver, PortRecord& port, std::int32_t& baud, std::uint8_t& parity,
                   std::uint8_t& dataBits, std::uint8_t& stopBits, bool fromHardware);
void SetModemControl(SerialDriver& driver, PortRecord& port, bool dtr, bool rts);
void GetModemControl(SerialDriver& driver, PortRecord& port, bool& dtr, bool& rts);
void SendBreak(SerialDriver& driver, PortRecord& port);
std::uint8_t ReadLineStatus(SerialDriver& driver, PortRecord& port);
std::uint8_t ModemStatus(SerialDriver& driver, PortRecord& port);

// Flow control (uart_flow.cpp).
void SetSoftwareFlow(SerialDriver& driver, PortRecord& port, bool enable, std::uint16_t high,
                     std::uint16_t low, std::uint8_t mode);
std::uint8_t SoftwareFlowState(SerialDriver& driver, PortRecord& port);
void SetFlowChars(SerialDriver& driver, PortRecord& port, std::uint8_t xon, std::uint8_t xoff,
                  bool resume);
void SetHardwareFlow(SerialDriver& driver, PortRecord& port, bool enable, std::uint16_t high,
                     std::uint16_t low, std::uint16_t flags);
std::uint8_t HardwareFlowState(SerialDriver& driver, PortRecord& port);

// A ring pointer moved one place on, back to the start at the end.
inline std::uint8_t* Advance(std::uint8_t* p, std::uint8_t* start, std::uint8_t* end) {
  // `end` is one past the last byte. In a 10-byte ring, offset 9 steps to 10, which equals `end`,
  // so the result is offset 0.
  ++p;
  return p == end ? start : p;
}

}  // namespace serial::uart
