// A PC serial port's UART at base .. base+7: 8250B, 16450, 16550 or 16550A, register for
// register as the data sheets describe them.
//
// The far side is one SerialLine. The caller's characters enter the receiver at the programmed
// speed and framing, and only while it has room: a caller who sends faster waits on the line,
// as behind a modem with flow control, so nothing the caller sends piles up here. (A line a test
// drives may be instant instead, filling the receiver whenever the machine looks, or may overrun
// a receiver that is not read in time.) A character that waited for room comes in when the room
// appears, never sooner than a character time after the one before, so a handler draining the
// receiver finds at most one more.
//
// On the way out the line is instant unless the port is paced: a byte written to THR goes to the
// line at the model's next look, or, paced, after a character time in the shift register. A
// line that has no room keeps the byte in the transmitter, THRE and TEMT low, until it has.
//
// Time is the machine's: the model catches up with it at every register access and whenever
// the machine services it, taking the events in the order they happened, so the same sequence
// of accesses and clock moves always gives the same registers.
//
// IIR and the interrupt output are worked out in one place from the chip's state; the output
// goes through OUT2 (as on a PC, where OUT2 enables the IRQ driver) to a plain level that the
// machine wires to the PIC. The model lives on the CPU's thread: register accesses, the
// machine's looks and its timed events all come from there. Debug builds check the chip's
// invariants whenever the output is driven.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "chips/isa_com_ports.h"
#include "chips/uart_8250.h"
#include "chips/uart_variants.h"
#include "pc/hardware/device_time.h"
#include "pc/hardware/interrupt_output.h"
#include "pc/hardware/io_bus.h"
#include "pc/hardware/serial_line.h"
#include "pc/hardware/small_fifo.h"

namespace pc {

// The UART's data sheet, by its own names.
namespace uart = chips::uart;

class UartModel final : public IoDevice {
 public:
  struct Wiring {
    chips::uart::Variant variant = chips::uart::Variant::k16550A;
    std::uint16_t base = chips::isa::kComPorts[0].base;
    bool pace = false;  // transmit at the programmed speed instead of at once
  };

  // `line` and `time` outlive the model.
  UartModel(const Wiring& wiring, SerialLine& line, DeviceTime& time, InterruptOutput output = {});

  // The power-on state: every register but the divisor latch and scratch as the data sheet
  // gives it after a master reset, both FIFOs empty.
  void Reset();

  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t port, std::uint8_t value) override;
  PortAccess AccessFor(std::uint16_t port) override;

  const Wiring& Wires() const { return wiring_; }

  // Catches up with the clock and takes in the line's news (characters, the modem lines, room).
  // Returns whether anything the program could see changed.
  bool Service();
  // When the model next needs a look: a character done on the wire, the receiver reaching its
  // trigger level, a character timeout; nullopt when nothing is timed.
  std::optional<std::chrono::nanoseconds> NextEvent();

  // An unpaced transmitter's look at the program's instruction boundary: what THR holds goes to
  // the line, THRE rising. Whether anything moved.
  bool MoveTransmitter();

  // What has left the transmitter in the current run goes to the line now (the carrier is about
  // to drop); FlushLine then has the line write out what waits, as the program idles. The room
  // the line promised, less the run, still holds: handing over and writing out only make room.
  void HandOverRun() {
    if (runLength_ != 0) SendRun();
  }
  void FlushLine();

  // At the machine's end: what is in THR, the transmit FIFO and the shift register goes to the
  // line, then the line finishes.
  void FinishLine();

  // The interrupt output as the PIC sees it (after OUT2).
  bool InterruptOutputLevel() const { return interruptOutput_; }
  // One character on the wire at the programmed speed and framing.
  std::chrono::nanoseconds CharacterTime() const;

 private:
  static constexpr std::size_t kFifoCapacity = uart::kLargestFifo;
  // What the BIOS left in the divisor latch: 9600 bit/s. A reset does not touch the latch.
  static constexpr std::uint16_t kDivisorAtPowerOn = 12;
  struct Received {
    std::uint8_t byte;
    std::uint8_t errors;  // LSR bits 2-4 that belong to this byte
  };
  enum class Event : std::uint8_t { kShiftDone, kCharacterIn, kTimeout };
  struct Timed {
    std::chrono::nanoseconds when;
    Event what;
  };

  std::size_t ReceiveRoom() const;  // bytes the receiver holds: the FIFO's size, else 1
  std::size_t TransmitRoom() const;
  std::chrono::nanoseconds TimeoutLength() const;
  bool Loopback() const { return (mcr_ & uart::mcr::kLoopback) != 0; }

  // A read sets `sourcesChanged` when it changed an interrupt source (took a byte, cleared an
  // error, a delta or THRE); a write returns whether it may have.
  std::uint8_t ReadRegisterAt(std::uint16_t offset, bool& sourcesChanged);
  bool WriteRegisterAt(std::uint16_t offset, std::uint8_t value);
  // A register access at `offset` with nothing due: the register, the interrupt.
  std::uint8_t ReadQuiet(std::uint16_t offset);
  void WriteQuiet(std::uint16_t offset, std::uint8_t value);
  // The same when something may be due: THR's byte into the run, else the whole catch-up.
  template <std::uint16_t kOffset>
  std::uint8_t ReadWithSomethingDue();
  std::uint8_t ReadMoved(std::uint16_t offset);  // after THR's byte went into the run
  template <std::uint16_t kOffset>
  void WriteWithSomethingDue(std::uint8_t value);
  std::uint8_t ReadCaughtUp(std::uint16_t offset);
  void WriteCaughtUp(std::uint16_t offset, std::uint8_t value);
  template <std::uint16_t kOffset>
  static std::uint8_t ReadRegister(void* device, std::uint16_t port);
  template <std::uint16_t kOffset>
  static void WriteRegister(void* device, std::uint16_t port, std::uint8_t value);
  void WriteFifoControl(std::uint8_t value);
  void InterruptsSwitched(std::uint8_t switched);  // IER's bits that changed
  std::uint8_t LineStatus() const;
  std::uint8_t ModemStatusInputs() const;  // bits 7-4 as the (possibly looped) lines give them
  void UpdateModemInputs();
  void UpdateOutputs();  // DTR, RTS and the break to the line when they changed
  void UpdateFraming();  // speed and framing to the line when they changed
  // The interrupt sources as IER's bits; IIR and the output from them and IER, in one place.
  std::uint8_t PendingSources() const;
  struct InterruptState {
    std::uint8_t iir;
    bool output;  // the level on the IRQ line, after OUT2
  };
  InterruptState Interrupt() const;
  bool OutputLevel() const;
  // The output to the sources' level, at the end of anything that may have changed one.
  void DriveOutput();
  void CheckInvariants() const;  // debug builds only

  // Time and the wire. The clock is read at most once per register access, and only when
  // something timed is pending or the access needs the time: an instant line moves bytes
  // without it.
  std::chrono::nanoseconds AccessTime();
  // The one place that knows what comes next; `forWake` merges the characters that still leave
  // the receiver below its trigger level, which no interrupt waits for.
  std::optional<Timed> NextTimed(bool forWake);
  std::optional<std::chrono::nanoseconds> NextCharacterDue();
  // Whether anything moved. At almost every register access nothing is timed, held or waiting
  // to leave: that is checked inline, the three counts at once. (The machine's looks at the
  // line take what is due without asking.)
  bool CatchUp() { return MayHaveSomethingDue() && TakeWhatIsDue(); }
  bool MayHaveSomethingDue() const {
    const bool anyCounted = (knownWaiting_ | transmit_.size() | receiver_.size()) != 0;
    return shift_ || incoming_ ||
           (anyCounted &&
            (knownWaiting_ > 0 || !transmit_.empty() || (fifoOn_ && !timeoutPending_)));
  }
  bool TakeWhatIsDue();
  void TakeCharacter(std::chrono::nanoseconds when);
  void FillFromInstantLine();
  void RoomInReceiver(std::chrono::nanoseconds now);
  void ReceiveByte(Received byte, std::chrono::nanoseconds now);
  void TransmitByte(std::uint8_t byte);
  void AskForLook();     // unpaced: the machine's look at the next instruction boundary
  void StartShifting();  // paced: THR's byte to the idle shift register
  bool MoveToLine();     // unpaced: as much of the transmitter as the line takes; whether any
  bool StartRun();       // asks the line for room; whether it has any
  // THR's oldest byte into the run, within the room the line promised.
  void TakeIntoRun() {
    run_[runLength_++] = transmit_.front();
    transmit_.pop_front();
    --runRoom_;
  }
  void SendRun();
  // The run handed over, and the line to be asked for room again.
  void EndRun() {
    HandOverRun();
    runRoom_ = 0;
  }
  // The line, once the run is handed over: every call to the line but the run's own, Flush
  // and the questions that change nothing goes through here, so the line sees the bytes in the
  // order the program sent them, and is asked for room again after anything that may take some
  // (a telnet answer, a break's command).
  SerialLine& LineAfterRun() {
    if (runLength_ != 0 || runRoom_ != 0) EndRun();
    return line_;
  }
  void ShiftDone(std::chrono::nanoseconds when);
  void LoadShiftRegister(std::chrono::nanoseconds start);
  std::chrono::nanoseconds StartOnIdleLine(std::chrono::nanoseconds now) const;
  void ShiftOut(std::uint8_t byte, std::chrono::nanoseconds now);
  void TransmitterEmptied() {
    if (ier_ & uart::ier::kThrEmpty) threPending_ = true;
  }
  bool MoveIntoRun();
  void NoteTimedEvent(std::chrono::nanoseconds when) { time_.WakeAt(when); }

  const Wiring wiring_;
  const chips::uart::VariantSheet& chip_;  // the variant's row of the table
  SerialLine& line_;
  const ReceiveTiming timing_;  // the line's, fixed
  DeviceTime& time_;
  InterruptOutput output_;

  // This access's clock reading, once taken.
  bool accessTimeTaken_ = false;
  std::chrono::nanoseconds accessTime_{0};
  // Set while the machine looks at the UART (Service, NextEvent): only then is the line asked
  // for news. A register access takes in what is already known to be due, so it costs the
  // line nothing; the machine looks whenever the line has news.
  bool lookingAtLine_ = false;

  // Registers. The divisor latch and scratch keep their values through a reset.
  std::uint16_t divisor_ = kDivisorAtPowerOn;
  std::uint8_t scratch_ = 0;
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t lastRead_ = 0;  // RBR when the receiver is empty
  bool fifoOn_ = false;
  std::uint8_t iirFifoBits_ = 0;  // IIR's bits 7-6: the FIFO on, and on which chip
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
  SmallFifo<Received, kFifoCapacity> receiver_;  // RBR or the receive FIFO
  std::chrono::nanoseconds lastRxActivity_{0};   // for the character timeout
  // The next character cannot be complete before this: a character time after the last one, or
  // when room appeared in a receiver that had kept the line waiting.
  std::chrono::nanoseconds rxFree_{0};
  // Characters the line was seen to hold, and since when: each of them was there by then.
  std::size_t knownWaiting_ = 0;
  std::chrono::nanoseconds knownSince_{0};
  bool rxBlocked_ = false;  // a character waits on the line for room in the receiver
  // A character the line gave whose last wire byte is still coming.
  struct Incoming {
    Received byte;
    std::chrono::nanoseconds done;
  };
  std::optional<Incoming> incoming_;
  // Command bytes (telnet's) that may pass without costing line time, refilled while the line
  // is idle. Returns how many of `commands` arriving at `when` pass free.
  static constexpr std::uint32_t kCommandAllowance = 64;
  std::uint32_t commandAllowance_ = kCommandAllowance;
  std::chrono::nanoseconds allowanceSince_{0};
  std::uint32_t FreeCommandBytes(std::uint32_t commands, std::chrono::nanoseconds when);

  // Transmitter.
  SmallFifo<std::uint8_t, kFifoCapacity> transmit_;  // THR or the transmit FIFO
  std::optional<std::uint8_t> shift_;                // paced: the byte going out
  std::chrono::nanoseconds shiftDone_{0};
  bool shiftHeld_ = false;  // paced: the byte is done but the line has no room for it yet
  struct IdleLine {
    std::chrono::nanoseconds since;    // paced: when the last character had left
    std::chrono::nanoseconds noticed;  // when this model saw it
  };
  std::optional<IdleLine> lineIdle_;

  // Unpaced, what leaves THR gathers in a run, handed to the line in one call when the room the
  // line promised is used up, at the machine's looks, and before any other call to the line.
  // The register access that moves a byte then makes no call.
  static constexpr std::size_t kLongestRun = 64;
  std::array<std::uint8_t, kLongestRun> run_{};
  std::size_t runLength_ = 0;
  std::size_t runRoom_ = 0;  // characters more the line takes in this run
  bool lookAsked_ = false;   // the machine was asked for a look and has not looked yet

  // What the line was last told.
  std::optional<std::pair<bool, bool>> sentOutputs_;
  std::optional<std::pair<std::uint32_t, std::uint8_t>> sentFraming_;
  bool sentBreak_ = false;
};

}  // namespace pc
