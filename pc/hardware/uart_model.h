// A PC serial port's UART at base .. base+7: 8250B, 16450, 16550 or 16550A, register for
// register as the data sheets describe them.
//
// The far side is one SerialLine. Without pacing the wire is instant: a byte written to THR is
// on the line at once, and the caller's bytes enter the receiver as fast as it has room for
// them (they wait on the wire while the FIFO or RBR is full, so an instant line never overruns
// by itself). With pacing every character takes its time on the wire at the programmed speed
// and framing, both ways, and a receiver that is not read in time overruns as a real one does.
//
// Time is the clock's Now(). The model catches up with it at every register access and when the
// machine services it, taking the events in the order they happened, so the same sequence of
// accesses and clock moves always gives the same registers.
//
// The interrupt output goes through OUT2 (as on a PC, where OUT2 enables the IRQ driver) into
// one PIC input. Register accesses come from the main line and from interrupt handlers on the
// hardware thread; one lock per UART keeps them whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "pc/hardware/io_bus.h"
#include "pc/hardware/pic_model.h"
#include "pc/hardware/serial_line.h"
#include "pc/hardware/tick_clock.h"
#include "pc/hardware/uart_variant.h"

namespace pc {

// Register offsets from the base address.
namespace uart {
inline constexpr std::uint16_t kData = 0;  // RBR / THR; DLL under DLAB
inline constexpr std::uint16_t kIer = 1;   // DLM under DLAB
inline constexpr std::uint16_t kIir = 2;   // FCR on write
inline constexpr std::uint16_t kLcr = 3;
inline constexpr std::uint16_t kMcr = 4;
inline constexpr std::uint16_t kLsr = 5;
inline constexpr std::uint16_t kMsr = 6;
inline constexpr std::uint16_t kScratch = 7;
inline constexpr std::uint16_t kRegisterCount = 8;

// IER bits.
inline constexpr std::uint8_t kIerReceived = 0x01;
inline constexpr std::uint8_t kIerTransmitEmpty = 0x02;
inline constexpr std::uint8_t kIerLineStatus = 0x04;
inline constexpr std::uint8_t kIerModemStatus = 0x08;

// IIR values (bits 3-0) and the FIFO bits 7-6.
inline constexpr std::uint8_t kIirNone = 0x01;
inline constexpr std::uint8_t kIirModemStatus = 0x00;
inline constexpr std::uint8_t kIirTransmitEmpty = 0x02;
inline constexpr std::uint8_t kIirReceived = 0x04;
inline constexpr std::uint8_t kIirLineStatus = 0x06;
inline constexpr std::uint8_t kIirTimeout = 0x0C;
inline constexpr std::uint8_t kIirFifoUsable = 0xC0;    // 16550A
inline constexpr std::uint8_t kIirFifoUnusable = 0x80;  // 16550

// FCR bits.
inline constexpr std::uint8_t kFcrEnable = 0x01;
inline constexpr std::uint8_t kFcrClearReceive = 0x02;
inline constexpr std::uint8_t kFcrClearTransmit = 0x04;
inline constexpr std::uint8_t kFcrTriggerMask = 0xC0;

// LCR bits.
inline constexpr std::uint8_t kLcrWordLengthMask = 0x03;
inline constexpr std::uint8_t kLcrTwoStopBits = 0x04;
inline constexpr std::uint8_t kLcrParity = 0x08;
inline constexpr std::uint8_t kLcrBreak = 0x40;
inline constexpr std::uint8_t kLcrDlab = 0x80;

// MCR bits.
inline constexpr std::uint8_t kMcrDtr = 0x01;
inline constexpr std::uint8_t kMcrRts = 0x02;
inline constexpr std::uint8_t kMcrOut1 = 0x04;
inline constexpr std::uint8_t kMcrOut2 = 0x08;
inline constexpr std::uint8_t kMcrLoopback = 0x10;
inline constexpr std::uint8_t kMcrMask = 0x1F;

// LSR bits.
inline constexpr std::uint8_t kLsrDataReady = 0x01;
inline constexpr std::uint8_t kLsrOverrun = 0x02;
inline constexpr std::uint8_t kLsrParity = 0x04;
inline constexpr std::uint8_t kLsrFraming = 0x08;
inline constexpr std::uint8_t kLsrBreak = 0x10;
inline constexpr std::uint8_t kLsrTransmitEmpty = 0x20;  // THRE
inline constexpr std::uint8_t kLsrShiftEmpty = 0x40;     // TEMT
inline constexpr std::uint8_t kLsrFifoError = 0x80;
inline constexpr std::uint8_t kLsrErrorBits = 0x1E;  // bits 1-4, cleared by reading LSR

// MSR bits.
inline constexpr std::uint8_t kMsrDeltaCts = 0x01;
inline constexpr std::uint8_t kMsrDeltaDsr = 0x02;
inline constexpr std::uint8_t kMsrTrailingRi = 0x04;
inline constexpr std::uint8_t kMsrDeltaDcd = 0x08;
inline constexpr std::uint8_t kMsrDeltaBits = 0x0F;
inline constexpr std::uint8_t kMsrCts = 0x10;
inline constexpr std::uint8_t kMsrDsr = 0x20;
inline constexpr std::uint8_t kMsrRi = 0x40;
inline constexpr std::uint8_t kMsrDcd = 0x80;

inline constexpr std::size_t kFifoSize = 16;
inline constexpr std::uint32_t kClockHz = 115200;  // 1.8432 MHz / 16: the speed of divisor 1
// What the BIOS left in the divisor latch: 9600 bit/s. The latch is not touched by a reset.
inline constexpr std::uint16_t kDivisorAtPowerOn = 12;
// On a manual clock, what one read of LSR costs while the transmitter is full: the time a CPU
// polling for THRE burns, so that such a poll ends there too.
inline constexpr std::chrono::nanoseconds kBusyPollCost{1000};
}  // namespace uart

class UartModel final : public IoDevice {
 public:
  struct Wiring {
    UartVariant variant = UartVariant::k16550A;
    std::uint16_t base = 0x3F8;
    int irq = 4;
    bool pace = false;
  };

  // `line` and `clock` outlive the model; `pic` may be null (no IRQ wired).
  UartModel(const Wiring& wiring, SerialLine& line, TickClock& clock, PicModel* pic);

  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t port, std::uint8_t value) override;

  const Wiring& Wires() const { return wiring_; }
  SerialLine& Line() { return line_; }

  // Catches up with the clock and takes in the line's news. Returns whether anything the
  // program could see changed.
  bool Service();
  // When the next timed event is due (a character done on the wire, a character timeout);
  // nullopt when nothing is timed.
  std::optional<std::chrono::nanoseconds> NextEvent();
  // Called (with the UART's lock held; keep it short) with the time of every timed event as it
  // is added, so a sleeping hardware thread can wake in time for it.
  void OnTimedEvent(std::function<void(std::chrono::nanoseconds)> callback);

  // At the machine's end: what is in THR, the transmit FIFO and the shift register goes to the
  // line at once, then the line finishes.
  void FinishLine();

  // Bytes taken from the line into the receiver so far; read without the model's lock.
  std::uint64_t ReceivedCount() const { return receivedCount_.load(std::memory_order_relaxed); }

  // The interrupt output as the PIC sees it (after OUT2).
  bool InterruptOutput();

  // One character on the wire at the programmed speed and framing.
  std::chrono::nanoseconds CharacterTime();

 private:
  struct Received {
    std::uint8_t byte;
    std::uint8_t errors;  // LSR bits 2-4 that belong to this byte
  };

  bool HasFifo() const;
  std::size_t ReceiveRoom() const;  // bytes the receiver holds: 16 in FIFO mode, else 1
  std::size_t TransmitRoom() const;
  std::chrono::nanoseconds CharacterTimeLocked() const;

  std::uint8_t ReadLocked(std::uint16_t offset);
  void WriteLocked(std::uint16_t offset, std::uint8_t value);
  std::uint8_t InterruptIdentification() const;
  std::uint8_t LineStatus() const;
  std::uint8_t ModemStatusInputs() const;  // bits 7-4 as the (possibly looped) lines give them
  void UpdateModemInputs();
  void UpdateOutputs();  // DTR and RTS to the line when they changed
  void UpdateFraming();  // speed and framing to the line when they changed
  void UpdateInterrupt();

  // Time and the wire. The clock is read at most once per register access, and only when
  // something timed is pending or the access needs the time: an instant line moves bytes
  // without it.
  std::chrono::nanoseconds AccessTime();
  void CatchUp();
  bool PullLine();  // takes the line's bytes onto the wire; true when any came
  void TakeFromWire(std::chrono::nanoseconds now);
  void ReceiveByte(Received byte, std::chrono::nanoseconds now);
  void TransmitByte(std::uint8_t byte, std::chrono::nanoseconds now);
  void ShiftOut(std::uint8_t byte, std::chrono::nanoseconds now);
  void LoadShiftRegister(std::chrono::nanoseconds start);
  std::chrono::nanoseconds StartOnIdleLine(std::chrono::nanoseconds now) const;
  void TransmitterEmptied();
  void NoteTimedEvent(std::chrono::nanoseconds when);

  const Wiring wiring_;
  SerialLine& line_;
  TickClock& clock_;
  ManualClock* manualClock_;  // a deterministic machine's clock: polls of LSR move it
  PicModel* pic_;
  unsigned sourceBit_ = 0;

  std::mutex mutex_;
  std::function<void(std::chrono::nanoseconds)> onTimedEvent_;
  std::optional<std::chrono::nanoseconds> accessTime_;  // this access's clock reading

  // Registers.
  std::uint16_t divisor_ = uart::kDivisorAtPowerOn;
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint8_t lastRead_ = 0;  // RBR when the receiver is empty
  bool fifoOn_ = false;
  std::size_t trigger_ = 1;
  std::uint8_t lsrErrors_ = 0;  // bits 1-4 waiting for an LSR read
  std::uint8_t msrDeltas_ = 0;
  std::uint8_t msrInputs_ = 0;  // bits 7-4 last seen
  bool threPending_ = false;    // the THRE interrupt source
  bool timeoutPending_ = false;
  bool interruptOutput_ = false;
  ModemInputs lineInputs_;
  bool changed_ = false;  // something the program can see changed since the last Service

  // Receiver.
  std::deque<Received> receiver_;                   // RBR or the receive FIFO
  std::deque<std::uint8_t> wire_;                   // the caller's bytes not yet received
  std::optional<std::chrono::nanoseconds> rxDone_;  // paced: when the byte on the wire is in
  std::chrono::nanoseconds lastRxActivity_{0};      // for the character timeout

  // Transmitter.
  std::deque<std::uint8_t> transmit_;  // THR or the transmit FIFO
  std::optional<std::uint8_t> shift_;  // paced: the byte going out
  std::chrono::nanoseconds shiftDone_{0};
  struct IdleLine {
    std::chrono::nanoseconds since;    // paced: when the last character had left
    std::chrono::nanoseconds noticed;  // when this model saw it
  };
  std::optional<IdleLine> lineIdle_;
  std::atomic<std::uint64_t> receivedCount_{0};
  std::vector<std::uint8_t> incoming_;  // scratch for SerialLine::Receive

  // What the line was last told.
  std::optional<std::pair<bool, bool>> sentOutputs_;
  std::optional<std::pair<std::uint32_t, std::uint8_t>> sentFraming_;
};

}  // namespace pc
