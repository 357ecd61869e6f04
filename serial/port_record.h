// The per-port record: one per open port, allocated on the heap with its two rings at open and
// released with them at close.
//
// The interrupt handler shares fields with the main line. They are plain fields: the program,
// its handlers and the hardware all run on the CPU's one thread, and a handler runs only at an
// instruction boundary (a port access, restoring the interrupt flag, a halt), each a call into
// the platform that the compiler cannot see through. So every C++ statement of the main line is
// indivisible with respect to the handler, and a field read after a boundary is read afresh. The
// ring pointers have one writer each, and every other access is made with interrupts off.
#pragma once

#include <cstdint>

#include "platform/cpu.h"

namespace serial {

class SerialDriver;
struct PortRecord;

// The UART's registers and interrupt vector as found at open: 12 bytes on the PC.
struct UartSavedState {
  std::uint8_t unused0 = 0;
  std::uint8_t ier = 0;
  std::uint8_t mcr = 0;
  std::uint8_t lcr = 0;
  std::uint8_t dll = 0;
  std::uint8_t dlm = 0;
  std::uint8_t iir = 0;  // taken on a 16550A only, to remember whether its FIFO was on
  std::uint8_t unused7 = 0;
  platform::InterruptVector vector;  // installed at the port's vector number before open
};

// options bits.
namespace port_option {
inline constexpr std::uint16_t kOpenDefault = 0x0077;
inline constexpr std::uint16_t kFullRestore = 0x0010;  // close writes the whole saved state
inline constexpr std::uint16_t kDropLines = 0x0020;    // close finally writes MCR 0
inline constexpr std::uint16_t kRaiseLines = 0x0040;   // OpenPortFull raises DTR and RTS
inline constexpr std::uint16_t kSlaveIrq = 0x1000;     // the IRQ is on the second 8259
}  // namespace port_option

// The bits of swFlowMode, the software (XON/XOFF) flow control.
namespace software_flow {
inline constexpr std::uint8_t kPaceInput = 0x01;   // XOFF to the caller at the high mark
inline constexpr std::uint8_t kObeyCaller = 0x02;  // output held by the caller's XOFF
// The flow characters a port opens with.
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;
}  // namespace software_flow

// txHold values.
namespace tx_hold {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kByModemLines = 1;  // CTS or DSR not at the level asked for
inline constexpr std::uint8_t kByXoff = 2;
}  // namespace tx_hold

using CloseProc = void (*)(SerialDriver& driver, PortRecord*& port);
using ErrorProc = void (*)(void* errorData, std::uint16_t& code);
using AbortFunc = bool (*)();

struct PortRecord {
  std::uint16_t base = 0;           // UART base I/O address
  std::uint16_t options = 0;        // port_option bits
  std::uint16_t inSize = 0;         // input ring size in bytes
  std::uint16_t inCount = 0;        // bytes waiting in the input ring
  std::uint16_t outSize = 0;        // output ring size in bytes
  std::uint16_t outCount = 0;       // bytes queued in the output ring
  std::uint16_t overflowCount = 0;  // received bytes dropped since last report
  std::uint16_t xoffHigh = 0;       // input count at which XOFF is sent
  std::uint16_t xonLow = 0;         // input count below which XON is sent
  std::uint16_t hwHigh = 0;         // input count at which the flow lines drop
  std::uint16_t hwLow = 0;          // input count below which they rise again
  std::int32_t baud = 0;            // current speed in bits per second

  // Input ring: the handler writes at inHead, GetChar reads at inTail.
  std::uint8_t* inBuf = nullptr;
  std::uint8_t* inHead = nullptr;
  std::uint8_t* inTail = nullptr;
  std::uint8_t* inEnd = nullptr;  // one past the last byte
  // Output ring: PutChar writes at outHead, TransmitNext sends from outTail.
  std::uint8_t* outBuf = nullptr;
  std::uint8_t* outHead = nullptr;
  std::uint8_t* outTail = nullptr;
  std::uint8_t* outEnd = nullptr;
  void* reserved[4] = {nullptr, nullptr, nullptr, nullptr};

  std::uint8_t comIndex = 0;      // 0 = COM1 .. 7 = COM8
  std::uint8_t vector = 0;        // interrupt vector number of the port's IRQ
  std::uint8_t irq = 0;           // IRQ line 0..15
  std::uint8_t ierValue = 0;      // IER for normal operation, 0Dh
  std::uint8_t tableSlot = 0;     // PortTable slot, 1..36
  std::uint8_t intSlot = 0;       // interrupt slot, 1..4
  std::uint8_t modemStatus = 0;   // MSR as last seen, delta bits kept
  std::uint8_t modemControl = 0;  // copy of MCR: DTR, RTS, OUT2
  std::uint8_t lineStatus = 0;    // OR of every LSR read since last cleared
  std::uint8_t lineControl = 0;   // copy of the LCR value last written
  std::uint8_t swFlowMode = 0;    // software_flow bits
  bool xoffReceived = false;      // output held by the caller's XOFF
  bool xoffSent = false;          // the caller is held by our XOFF
  std::uint8_t xonChar = software_flow::kXon;
  std::uint8_t xoffChar = software_flow::kXoff;
  bool breakReceived = false;  // set by the handler, cleared only at open
  bool txIdle = false;         // THR became empty and nothing was sent since
  bool bufferedOutput = true;  // PutChar queues (true) or writes THR (false)
  bool thrIntEnabled = false;  // the transmitter-empty interrupt is on
  std::uint8_t reserved8a = 1;
  bool reservedFlag = false;
  bool is8250B = false;             // no scratch register: the end-of-handler IER toggle is skipped
  std::uint8_t parity = 0;          // 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space
  std::uint8_t dataBits = 8;        // 5..8
  std::uint8_t stopBits = 1;        // 1 or 2
  std::uint8_t lastRx = 0;          // the byte the handler is handling
  std::uint8_t txHold = 0;          // tx_hold value
  std::uint8_t ctsDsrLevels = 0;    // MSR levels needed to send: bit 4 CTS, 5 DSR
  std::uint8_t ctsDsrMask = 0;      // which of CTS and DSR gate sending
  std::uint8_t flowLineLevels = 0;  // flow line levels while input is accepted
  std::uint8_t flowLines = 0;       // MCR lines pacing the caller: bit 0 DTR, 1 RTS
  bool inputHeld = false;           // the flow lines are dropped
  std::uint8_t reserved8b = 0;
  bool stripClass = false;  // ReportError reduces the status to its code

  CloseProc closeProc = nullptr;  // how the exit-time close closes this port
  ErrorProc errorProc = nullptr;  // the client's error procedure; the no-op by default
  void* errorData = nullptr;      // passed to errorProc
  AbortFunc abortFunc = nullptr;  // asked during timed waits whether the user aborts
  UartSavedState saved;           // the UART as found at open
};

// The error procedure that does nothing, and the abort test that never aborts: the defaults.
void NoErrorProc(void* errorData, std::uint16_t& code);
bool NeverAbort();

}  // namespace serial
