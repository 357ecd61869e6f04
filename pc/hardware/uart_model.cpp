#include "pc/hardware/uart_model.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace pc {

using namespace uart;
using std::chrono::nanoseconds;

namespace {

constexpr int kTimeoutCharacters = 4;

// IIR's source for each set of enabled, pending sources (in IER's bits): line status first,
// then received data, THRE, modem status.
constexpr std::array<std::uint8_t, 16> kHighestSource = [] {
  std::array<std::uint8_t, 16> table{};
  for (unsigned sources = 0; sources < table.size(); ++sources) {
    if (sources & ier::kLineStatus) {
      table[sources] = iir::kLineStatus;
    } else if (sources & ier::kReceivedData) {
      table[sources] = iir::kReceivedData;
    } else if (sources & ier::kThrEmpty) {
      table[sources] = iir::kThrEmpty;
    } else if (sources & ier::kModemStatus) {
      table[sources] = iir::kModemStatus;
    } else {
      table[sources] = iir::kNothingPending;
    }
  }
  return table;
}();

std::uint8_t LineStatusBitsOf(std::uint8_t errors) {
  return static_cast<std::uint8_t>(((errors & line_error::kParity) ? lsr::kParity : 0) |
                                   ((errors & line_error::kFraming) ? lsr::kFraming : 0) |
                                   ((errors & line_error::kBreak) ? lsr::kBreak : 0));
}

}  // namespace

UartModel::UartModel(const Wiring& wiring, SerialLine& line, DeviceTime& time,
                     InterruptOutput output)
    : wiring_(wiring),
      chip_(chips::uart::SheetOf(wiring.variant)),
      line_(line),
      timing_(line.Timing()),
      time_(time),
      output_(output) {
  Reset();
}

void UartModel::Reset() {
  ier_ = 0;
  lcr_ = 0;
  mcr_ = 0;
  fifoOn_ = false;
  iirFifoBits_ = 0;
  trigger_ = 1;
  lsrErrors_ = 0;
  msrDeltas_ = 0;
  threPending_ = false;
  timeoutPending_ = false;
  receiver_.clear();
  transmit_.clear();
  shift_.reset();
  shiftHeld_ = false;
  lineIdle_.reset();
  rxBlocked_ = false;
  knownWaiting_ = 0;
  incoming_.reset();
  commandAllowance_ = kCommandAllowance;
  lastRxActivity_ = rxFree_ = allowanceSince_ = time_.Now();
  lineInputs_ = line_.Inputs();
  msrInputs_ = ModemStatusInputs();
  changed_ = true;
  // The line hears of DTR, RTS and the framing only once the program sets them: a machine
  // started in the middle of a call must not drop DTR on the modem.
  DriveOutput();
}

std::size_t UartModel::ReceiveRoom() const {
  return fifoOn_ ? chip_.fifoDepth : 1;
}

std::size_t UartModel::TransmitRoom() const {
  return fifoOn_ ? chip_.fifoDepth : 1;
}

nanoseconds UartModel::CharacterTime() const {
  // Start bit, 5-8 data bits, parity, and 1, 1.5 (five data bits) or 2 stop bits, counted in
  // half bits so that 1.5 stays exact.
  const int dataBits = 5 + (lcr_ & lcr::kWordLengthMask);
  int halfBits = 2 * (1 + dataBits) + ((lcr_ & lcr::kParityEnable) ? 2 : 0);
  if (lcr_ & lcr::kTwoStopBits) {
    halfBits += dataBits == 5 ? 3 : 4;
  } else {
    halfBits += 2;
  }
  const std::int64_t divisor = divisor_ == 0 ? 0x10000 : divisor_;  // the counter wraps
  return nanoseconds(halfBits * divisor * 1000000000LL / (2 * std::int64_t{kDivisorClockHz}));
}

nanoseconds UartModel::TimeoutLength() const {
  return kTimeoutCharacters * CharacterTime();
}

// The interrupt output follows the sources at the end of an access that may have changed one,
// and only then: most accesses (LSR with no error waiting, IIR with nothing to clear, IER
// written with the value it has) change none, and the driver makes about a dozen for every byte
// it sends. Within one access the CPU cannot look, so a source that came and went in it (THRE
// given by the catch-up and taken by this very IIR read) leaves the output as it was.
// With nothing due an access is the register alone, in a function with no frame; with
// something due (mostly THR's byte to move into the run) it goes on out of line.
inline std::uint8_t UartModel::ReadQuiet(std::uint16_t offset) {
  bool sourcesChanged = false;
  const std::uint8_t value = ReadRegisterAt(offset, sourcesChanged);
  if (sourcesChanged) DriveOutput();
  return value;
}

inline void UartModel::WriteQuiet(std::uint16_t offset, std::uint8_t value) {
  if (WriteRegisterAt(offset, value)) DriveOutput();
}

template <std::uint16_t kOffset>
[[gnu::noinline]] std::uint8_t UartModel::ReadWithSomethingDue() {
  return MoveIntoRun() ? ReadMoved(kOffset) : ReadCaughtUp(kOffset);
}

inline std::uint8_t UartModel::ReadMoved(std::uint16_t offset) {
  bool sourcesChanged = true;
  const std::uint8_t value = ReadRegisterAt(offset, sourcesChanged);
  DriveOutput();
  return value;
}

template <std::uint16_t kOffset>
[[gnu::noinline]] void UartModel::WriteWithSomethingDue(std::uint8_t value) {
  if (!MoveIntoRun()) return WriteCaughtUp(kOffset, value);
  WriteRegisterAt(kOffset, value);
  DriveOutput();
}

// The usual catch-up while the program sends on an instant line: nothing timed, nothing
// received, only what THR holds is due, and the run has room for it beyond this move (so the
// move makes no call).
inline bool UartModel::MoveIntoRun() {
  const bool onlyTransmitter = !shift_ && !incoming_ && knownWaiting_ == 0 && receiver_.empty() &&
                               !wiring_.pace && (mcr_ & mcr::kLoopback) == 0 &&
                               (lcr_ & lcr::kBreak) == 0;
  if (!onlyTransmitter || transmit_.size() >= runRoom_) return false;
  do {
    TakeIntoRun();
  } while (!transmit_.empty());
  changed_ = true;
  TransmitterEmptied();
  return true;
}

[[gnu::noinline]] std::uint8_t UartModel::ReadCaughtUp(std::uint16_t offset) {
  bool sourcesChanged = TakeWhatIsDue();
  const std::uint8_t value = ReadRegisterAt(offset, sourcesChanged);
  if (sourcesChanged) DriveOutput();
  return value;
}

[[gnu::noinline]] void UartModel::WriteCaughtUp(std::uint16_t offset, std::uint8_t value) {
  const bool moved = TakeWhatIsDue();
  if (WriteRegisterAt(offset, value) || moved) DriveOutput();
}

std::uint8_t UartModel::Read(std::uint16_t port) {
  const auto offset = static_cast<std::uint16_t>(port - wiring_.base);
  accessTimeTaken_ = false;
  return MayHaveSomethingDue() ? ReadCaughtUp(offset) : ReadQuiet(offset);
}

void UartModel::Write(std::uint16_t port, std::uint8_t value) {
  const auto offset = static_cast<std::uint16_t>(port - wiring_.base);
  accessTimeTaken_ = false;
  if (MayHaveSomethingDue()) {
    WriteCaughtUp(offset, value);
  } else {
    WriteQuiet(offset, value);
  }
}

// The bus calls a register's own functions, in which the register's case is all there is.
template <std::uint16_t kOffset>
std::uint8_t UartModel::ReadRegister(void* device, std::uint16_t) {
  UartModel& uart = *static_cast<UartModel*>(static_cast<IoDevice*>(device));
  uart.accessTimeTaken_ = false;
  if (uart.MayHaveSomethingDue()) {
    // IIR is the handler's first read after a THR write, where THR's byte is nearly always due:
    // its move is inline there.
    if constexpr (kOffset == kIir.offset) {
      return uart.MoveIntoRun() ? uart.ReadMoved(kOffset) : uart.ReadCaughtUp(kOffset);
    }
    return uart.ReadWithSomethingDue<kOffset>();
  }
  return uart.ReadQuiet(kOffset);
}

template <std::uint16_t kOffset>
void UartModel::WriteRegister(void* device, std::uint16_t, std::uint8_t value) {
  UartModel& uart = *static_cast<UartModel*>(static_cast<IoDevice*>(device));
  uart.accessTimeTaken_ = false;
  if (uart.MayHaveSomethingDue()) return uart.WriteWithSomethingDue<kOffset>(value);
  uart.WriteQuiet(kOffset, value);
}

PortAccess UartModel::AccessFor(std::uint16_t port) {
  static constexpr std::array<PortAccess, kRegisterCount> kRegisters{{
      {&ReadRegister<0>, &WriteRegister<0>},
      {&ReadRegister<1>, &WriteRegister<1>},
      {&ReadRegister<2>, &WriteRegister<2>},
      {&ReadRegister<3>, &WriteRegister<3>},
      {&ReadRegister<4>, &WriteRegister<4>},
      {&ReadRegister<5>, &WriteRegister<5>},
      {&ReadRegister<6>, &WriteRegister<6>},
      {&ReadRegister<7>, &WriteRegister<7>},
  }};
  const auto offset = static_cast<std::uint16_t>(port - wiring_.base);
  return offset < kRegisters.size() ? kRegisters[offset] : IoDevice::AccessFor(port);
}

inline std::uint8_t UartModel::ReadRegisterAt(std::uint16_t offset, bool& sourcesChanged) {
  const bool dlab = (lcr_ & lcr::kDlab) != 0;
  switch (offset) {
    case kRbr.offset: {
      if (dlab) return static_cast<std::uint8_t>(divisor_ & 0xFF);  // DLL
      if (receiver_.empty()) return lastRead_;
      sourcesChanged = true;
      lastRead_ = receiver_.front().byte;
      receiver_.pop_front();
      if (!receiver_.empty()) lsrErrors_ |= receiver_.front().errors;  // the new top's errors
      const nanoseconds now = AccessTime();
      lastRxActivity_ = now;
      timeoutPending_ = false;
      if (fifoOn_ && !receiver_.empty()) NoteTimedEvent(now + TimeoutLength());
      RoomInReceiver(now);
      return lastRead_;
    }
    case kIer.offset:
      return dlab ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;  // DLM under DLAB
    case kIir.offset: {
      const std::uint8_t iirValue = Interrupt().iir;
      // Reading IIR clears THRE only when IIR reports it.
      if ((iirValue & iir::kIdentificationMask) == iir::kThrEmpty) {
        threPending_ = false;
        sourcesChanged = true;
      }
      return iirValue;
    }
    case kLcr.offset:
      return lcr_;
    case kMcr.offset:
      return mcr_;
    case kLsr.offset: {
      const std::uint8_t lsrValue = LineStatus();
      sourcesChanged = lsrErrors_ != 0;
      lsrErrors_ = 0;
      return lsrValue;
    }
    case kMsr.offset: {
      const auto msrValue = static_cast<std::uint8_t>(msrInputs_ | msrDeltas_);
      sourcesChanged = msrDeltas_ != 0;
      msrDeltas_ = 0;
      return msrValue;
    }
    case kScr.offset:
      return chip_.scratch ? scratch_ : 0xFF;  // an 8250B has no register there: the bus floats
    default:
      return 0xFF;
  }
}

inline bool UartModel::WriteRegisterAt(std::uint16_t offset, std::uint8_t value) {
  const bool dlab = (lcr_ & lcr::kDlab) != 0;
  switch (offset) {
    case kThr.offset:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);  // DLL
        return false;
      }
      TransmitByte(value);
      // The write takes THRE away; it comes back only where the byte went straight on to the
      // shift register. So the output can change only if it was up, or THRE is.
      return interruptOutput_ || threPending_;
    case kIer.offset: {
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));  // DLM
        return false;
      }
      const std::uint8_t was = ier_;
      ier_ = value & ier::kWritable;
      const auto switched = static_cast<std::uint8_t>(was ^ ier_);
      if (switched == 0) return false;  // the value it holds: no interrupt work
      InterruptsSwitched(switched);
      return true;
    }
    case kFcr.offset:
      WriteFifoControl(value);
      return true;
    case kLcr.offset: {
      const bool breakStarts = (value & lcr::kBreak) && !(lcr_ & lcr::kBreak);
      lcr_ = value;
      // A break sent in loopback comes back as one 00h byte with the break bit.
      if (breakStarts && Loopback()) ReceiveByte({0x00, lsr::kBreak}, AccessTime());
      UpdateFraming();
      UpdateOutputs();
      return true;
    }
    case kMcr.offset: {
      const bool wasLoopback = Loopback();
      mcr_ = value & mcr::kWritable;
      UpdateModemInputs();
      UpdateOutputs();
      if (wasLoopback != Loopback()) knownWaiting_ = 0;  // the receiver listens elsewhere now
      if (wasLoopback && !Loopback() && !wiring_.pace) MoveToLine();
      return true;
    }
    case kScr.offset:
      scratch_ = value;
      return false;
    default:
      return false;  // LSR and MSR are read-only
  }
}

// Out of line: the driver writes IER with the value it holds once a byte, and switches it only
// around its handler.
[[gnu::noinline]] void UartModel::InterruptsSwitched(std::uint8_t switched) {
  // Enabling the THRE interrupt with THR empty raises it at once.
  if ((switched & ier_ & ier::kThrEmpty) && transmit_.empty()) threPending_ = true;
  if (!receiver_.empty() && (ier_ & ier::kReceivedData) && fifoOn_) {
    NoteTimedEvent(lastRxActivity_ + TimeoutLength());
  }
}

void UartModel::WriteFifoControl(std::uint8_t value) {
  if (chip_.fifoDepth == 0) return;  // an 8250 or 16450 has no FCR
  const bool on = (value & fcr::kEnable) != 0;
  const bool transmitHeld = !transmit_.empty();
  const bool receiverHeld = !receiver_.empty();
  if (on != fifoOn_) {
    receiver_.clear();
    transmit_.clear();
    timeoutPending_ = false;
    fifoOn_ = on;
    iirFifoBits_ = on ? chip_.iirFifoBits : 0;
  }
  if (on) {
    if (value & fcr::kClearReceive) {
      receiver_.clear();
      timeoutPending_ = false;
    }
    if (value & fcr::kClearTransmit) transmit_.clear();
    trigger_ = chip_.triggerLevels[static_cast<std::size_t>(value >> fcr::kTriggerShift)];
  }
  // The shift register is not the FIFO's: a byte going out finishes.
  if (transmitHeld && transmit_.empty()) TransmitterEmptied();
  if (receiverHeld && receiver_.empty()) RoomInReceiver(AccessTime());
}

inline std::uint8_t UartModel::PendingSources() const {
  const std::size_t trigger = fifoOn_ ? trigger_ : 1;
  // The character timeout shares the received-data bit. Each source is a flag times its bit,
  // without a branch: the driver's every access asks for them.
  const bool received = timeoutPending_ | (receiver_.size() >= trigger);
  return static_cast<std::uint8_t>(((lsrErrors_ & lsr::kErrorBits) != 0) * ier::kLineStatus |
                                   received * ier::kReceivedData | threPending_ * ier::kThrEmpty |
                                   (msrDeltas_ != 0) * ier::kModemStatus);
}

inline UartModel::InterruptState UartModel::Interrupt() const {
  const auto enabled = static_cast<std::uint8_t>(PendingSources() & ier_);
  std::uint8_t source = kHighestSource[enabled];
  if (source == iir::kReceivedData && timeoutPending_) source = iir::kCharacterTimeout;
  return {static_cast<std::uint8_t>(iirFifoBits_ | source), OutputLevel()};
}

inline bool UartModel::OutputLevel() const {
  // OUT2 enables the PC's IRQ driver; in loopback the OUT2 pin is held inactive, so no IRQ.
  return (mcr_ & (mcr::kOut2 | mcr::kLoopback)) == mcr::kOut2 && (PendingSources() & ier_) != 0;
}

inline void UartModel::DriveOutput() {
  CheckInvariants();
  const bool level = OutputLevel();
  if (level == interruptOutput_) return;
  interruptOutput_ = level;
  output_.Set(level);
}

void UartModel::CheckInvariants() const {
#ifndef NDEBUG
  const std::size_t room = fifoOn_ ? chip_.fifoDepth : 1;
  assert(receiver_.size() <= room && "the receiver holds no more than its FIFO");
  assert(transmit_.size() <= room && "the transmitter holds no more than its FIFO");
  const std::uint8_t lsrValue = LineStatus();
  // THRE: the transmitter's FIFO or THR is empty; TEMT: that and the shift register too.
  assert(((lsrValue & lsr::kThrEmpty) != 0) == transmit_.empty());
  assert(((lsrValue & lsr::kTransmitterEmpty) != 0) == (transmit_.empty() && !shift_));
  assert(!(lsrValue & lsr::kTransmitterEmpty) || (lsrValue & lsr::kThrEmpty));
  assert(((lsrValue & lsr::kDataReady) != 0) == !receiver_.empty());
  assert((!threPending_ || transmit_.empty()) && "THRE is pending only with THR empty");
  // IIR names the highest enabled pending source: line status, data, THRE, modem status.
  const auto enabled = static_cast<std::uint8_t>(PendingSources() & ier_);
  const std::uint8_t id = Interrupt().iir & iir::kIdentificationMask;
  assert((enabled == 0) == (id == iir::kNothingPending));
  assert(!(enabled & ier::kLineStatus) || id == iir::kLineStatus);
  assert(!(enabled & ier::kReceivedData) || id == iir::kLineStatus || id == iir::kReceivedData ||
         id == iir::kCharacterTimeout);
#endif
}

std::uint8_t UartModel::LineStatus() const {
  std::uint8_t value = lsrErrors_;
  if (!receiver_.empty()) value |= lsr::kDataReady;
  if (transmit_.empty()) {
    value |= lsr::kThrEmpty;
    if (!shift_) value |= lsr::kTransmitterEmpty;
  }
  for (std::size_t i = 0; fifoOn_ && i < receiver_.size(); ++i) {
    if (receiver_[i].errors != 0) {
      value |= lsr::kFifoError;
      break;
    }
  }
  return value;
}

std::uint8_t UartModel::ModemStatusInputs() const {
  if (Loopback()) {
    // The outputs come back as inputs: DTR to DSR, RTS to CTS, OUT1 to RI, OUT2 to DCD.
    return static_cast<std::uint8_t>(
        ((mcr_ & mcr::kDtr) ? msr::kDsr : 0) | ((mcr_ & mcr::kRts) ? msr::kCts : 0) |
        ((mcr_ & mcr::kOut1) ? msr::kRi : 0) | ((mcr_ & mcr::kOut2) ? msr::kDcd : 0));
  }
  return static_cast<std::uint8_t>(
      (lineInputs_.cts ? msr::kCts : 0) | (lineInputs_.dsr ? msr::kDsr : 0) |
      (lineInputs_.ri ? msr::kRi : 0) | (lineInputs_.dcd ? msr::kDcd : 0));
}

void UartModel::UpdateModemInputs() {
  const std::uint8_t now = ModemStatusInputs();
  const std::uint8_t changed = now ^ msrInputs_;
  if (changed == 0) return;
  if (changed & msr::kCts) msrDeltas_ |= msr::kDeltaCts;
  if (changed & msr::kDsr) msrDeltas_ |= msr::kDeltaDsr;
  if (changed & msr::kDcd) msrDeltas_ |= msr::kDeltaDcd;
  if ((changed & msr::kRi) && !(now & msr::kRi)) msrDeltas_ |= msr::kTrailingRi;  // only 1 to 0
  msrInputs_ = now;
  changed_ = true;
}

void UartModel::UpdateOutputs() {
  // In loopback the output pins are held inactive and the line stays marking.
  const bool loopback = Loopback();
  const bool breakOn = !loopback && (lcr_ & lcr::kBreak);
  if (breakOn != sentBreak_) {
    sentBreak_ = breakOn;
    LineAfterRun().SetBreak(breakOn);
  }
  // DTR and RTS only once the program has written MCR, which an LCR write alone has not.
  if (!sentOutputs_ && mcr_ == 0 && !loopback) return;
  const std::pair<bool, bool> outputs{!loopback && (mcr_ & mcr::kDtr),
                                      !loopback && (mcr_ & mcr::kRts)};
  if (outputs != sentOutputs_) {
    sentOutputs_ = outputs;
    LineAfterRun().SetOutputs(outputs.first, outputs.second);
  }
}

void UartModel::UpdateFraming() {
  if (lcr_ & lcr::kDlab) return;  // the divisor is being changed; tell the line once it is done
  const std::uint32_t divisor = divisor_ == 0 ? 0x10000 : divisor_;
  const std::pair<std::uint32_t, std::uint8_t> framing{
      std::max<std::uint32_t>(1, kDivisorClockHz / divisor),
      static_cast<std::uint8_t>(lcr_ & lcr::kFramingBits)};
  if (framing != sentFraming_) {
    sentFraming_ = framing;
    LineAfterRun().SetFraming(framing.first, framing.second);
  }
}

nanoseconds UartModel::AccessTime() {
  if (!accessTimeTaken_) {
    accessTime_ = time_.Now();
    accessTimeTaken_ = true;
  }
  return accessTime_;
}

std::optional<nanoseconds> UartModel::NextCharacterDue() {
  if (Loopback() || timing_ == ReceiveTiming::kInstant) return std::nullopt;
  const bool overruns = timing_ == ReceiveTiming::kLineRateOverrunning;
  if (incoming_) {
    if (!overruns && receiver_.size() >= ReceiveRoom()) {
      rxBlocked_ = true;
      return std::nullopt;
    }
    return incoming_->done;
  }
  if (knownWaiting_ == 0) {
    if (!lookingAtLine_) return std::nullopt;
    knownWaiting_ = line_.WireBytesWaiting();
    if (knownWaiting_ == 0) return std::nullopt;
    knownSince_ = AccessTime();
  }
  if (!overruns && receiver_.size() >= ReceiveRoom()) {
    rxBlocked_ = true;
    return std::nullopt;
  }
  return std::max(rxFree_, knownSince_);
}

std::optional<UartModel::Timed> UartModel::NextTimed(bool forWake) {
  std::optional<Timed> next;
  auto consider = [&](nanoseconds when, Event what) {
    if (!next || when < next->when) next = Timed{when, what};
  };
  if (shift_ && !shiftHeld_) consider(shiftDone_, Event::kShiftDone);
  // Nothing but an interrupt wakes a halted program, so a wake need not come for characters
  // while the receive interrupt is off: the next register access catches up with them.
  const bool receiveWatched = !forWake || (ier_ & ier::kReceivedData);
  if (receiveWatched) {
    if (const auto due = NextCharacterDue()) {
      nanoseconds when = *due;
      if (forWake && fifoOn_) {
        // No interrupt comes before the receiver reaches its trigger level (the character
        // timeout covers a shorter run), so the wake can wait for that character.
        const std::size_t needed = trigger_ > receiver_.size() ? trigger_ - receiver_.size() : 1;
        const std::size_t coming = std::min(needed, knownWaiting_);
        when += static_cast<std::int64_t>(coming - 1) * CharacterTime();
      }
      consider(when, Event::kCharacterIn);
    }
    if (fifoOn_ && !receiver_.empty() && !timeoutPending_) {
      consider(lastRxActivity_ + TimeoutLength(), Event::kTimeout);
    }
  }
  // An instant line fills the receiver whenever the machine looks and there is room.
  if (forWake && !Loopback() && timing_ == ReceiveTiming::kInstant &&
      receiver_.size() < ReceiveRoom() && line_.WireBytesWaiting() > 0) {
    consider(AccessTime(), Event::kCharacterIn);
  }
  return next;
}

bool UartModel::TakeWhatIsDue() {
  // Mostly, while the program sends, only the byte the last access wrote to THR is due.
  if (!shift_ && !incoming_ && knownWaiting_ == 0 && !lookingAtLine_ && !wiring_.pace &&
      (!fifoOn_ || receiver_.empty() || timeoutPending_)) {
    return !transmit_.empty() && MoveToLine();
  }
  bool moved = false;
  // Mostly there is nothing timed to take in (an instant line, a quiet caller): then the clock
  // is not read at all.
  const bool receiving =
      timing_ != ReceiveTiming::kInstant && !Loopback() &&
      (incoming_ || knownWaiting_ > 0 || (lookingAtLine_ && line_.WireBytesWaiting() > 0));
  const bool timing =
      (shift_ && !shiftHeld_) || receiving || (fifoOn_ && !receiver_.empty() && !timeoutPending_);
  for (auto next = timing ? NextTimed(false) : std::nullopt; next && next->when <= AccessTime();
       next = NextTimed(false)) {
    switch (next->what) {
      case Event::kShiftDone:
        ShiftDone(next->when);
        break;
      case Event::kCharacterIn:
        TakeCharacter(next->when);
        break;
      case Event::kTimeout:
        timeoutPending_ = true;
        changed_ = true;
        break;
    }
    moved = true;
  }
  // A transmitter held by a full line goes on once the line has room again.
  if (shiftHeld_) {
    ShiftDone(AccessTime());
    moved = true;
  } else if (!wiring_.pace && !transmit_.empty()) {
    moved = MoveToLine() || moved;
  }
  if (!lookingAtLine_) return moved;
  const ModemInputs inputs = line_.Inputs();
  if (inputs != lineInputs_) {
    lineInputs_ = inputs;
    UpdateModemInputs();
    moved = true;
  }
  return moved;
}

void UartModel::TakeCharacter(nanoseconds when) {
  if (incoming_) {
    const Incoming arrived = *incoming_;
    incoming_.reset();
    rxFree_ = arrived.done + CharacterTime();
    ReceiveByte(arrived.byte, arrived.done);
    return;
  }
  const std::optional<LineArrival> arrival = LineAfterRun().Receive();
  if (!arrival) {
    knownWaiting_ = 0;
    return;
  }
  knownWaiting_ -= std::min<std::size_t>(knownWaiting_, arrival->wireBytes);
  // The arrival's first byte began on the wire when this event came, its last ends the rest of
  // its bytes later: a UTF-8 sequence takes its line time, and so do commands past the
  // allowance.
  const std::uint32_t paid = arrival->wireBytes - FreeCommandBytes(arrival->commandBytes, when);
  if (!arrival->hasCharacter) {
    if (paid > 0) rxFree_ = when + static_cast<std::int64_t>(paid) * CharacterTime();
    return;  // commands the allowance covered cost nothing
  }
  const std::uint32_t wireBytes = std::max<std::uint32_t>(1, paid);
  const nanoseconds done = when + static_cast<std::int64_t>(wireBytes - 1) * CharacterTime();
  const Received byte{arrival->character.byte, LineStatusBitsOf(arrival->character.errors)};
  if (done > AccessTime()) {
    incoming_ = Incoming{byte, done};  // still on the wire
    NoteTimedEvent(done);
    return;
  }
  rxFree_ = done + CharacterTime();
  ReceiveByte(byte, done);
}

std::uint32_t UartModel::FreeCommandBytes(std::uint32_t commands, nanoseconds when) {
  // The allowance refills while the line is idle, a character's worth in each character time,
  // up to its size: a telnet negotiation passes at once, while an endless subnegotiation, or
  // commands between the characters of a flood, go at the line's pace.
  const nanoseconds idleSince = std::max(rxFree_, allowanceSince_);
  if (when > idleSince) {
    const auto refill = static_cast<std::uint64_t>((when - idleSince) / CharacterTime());
    commandAllowance_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kCommandAllowance, commandAllowance_ + refill));
    allowanceSince_ = when;
  }
  if (commands == 0) return 0;
  const std::uint32_t free = std::min(commands, commandAllowance_);
  commandAllowance_ -= free;
  return free;
}

void UartModel::FillFromInstantLine() {
  if (Loopback() || timing_ != ReceiveTiming::kInstant) return;
  while (receiver_.size() < ReceiveRoom() && line_.WireBytesWaiting() > 0) {
    const std::optional<LineArrival> arrival = LineAfterRun().Receive();
    if (!arrival) break;
    if (!arrival->hasCharacter) continue;
    ReceiveByte({arrival->character.byte, LineStatusBitsOf(arrival->character.errors)},
                AccessTime());
  }
}

void UartModel::RoomInReceiver(nanoseconds now) {
  // An instant line fills the room at the machine's next look, which must come even when the
  // handler that made the room ran on the program's own thread.
  if (timing_ == ReceiveTiming::kInstant) {
    if (line_.WireBytesWaiting() > 0) NoteTimedEvent(now);
    return;
  }
  // A character that waited on the line for room comes in as soon as there is room, but never
  // sooner than a character time after the one before it: a handler draining the receiver finds
  // at most that one more, and the line keeps its speed however late the program reads.
  if (!rxBlocked_) return;
  rxBlocked_ = false;
  rxFree_ = std::max(rxFree_, now);
  NoteTimedEvent(rxFree_);
}

void UartModel::ReceiveByte(Received byte, nanoseconds now) {
  lastRxActivity_ = now;
  timeoutPending_ = false;
  changed_ = true;
  if (receiver_.size() >= ReceiveRoom()) {
    lsrErrors_ |= lsr::kOverrun;
    if (!fifoOn_) {  // the new byte overwrites RBR; a full FIFO loses it
      receiver_.back() = byte;
      lsrErrors_ |= byte.errors;
    }
    return;
  }
  receiver_.push_back(byte);
  if (receiver_.size() == 1) lsrErrors_ |= byte.errors;
  if (fifoOn_) NoteTimedEvent(now + TimeoutLength());
}

inline void UartModel::TransmitByte(std::uint8_t byte) {
  threPending_ = false;
  if (transmit_.size() < TransmitRoom()) {
    transmit_.push_back(byte);
  } else if (!fifoOn_) {
    transmit_.back() = byte;  // THR written while still full: the older byte is gone
  }                           // a full transmit FIFO drops the byte, as the chip does
  // Paced, the byte goes to the shift register if that is idle. Unpaced, it leaves THR at the
  // next look (this port's next access, or the machine's at the program's next instruction
  // boundary), as a real transmitter moves it on a moment after the write: THRE falls with the
  // write and rises again after, a new edge.
  if (!wiring_.pace) {
    if (!lookAsked_) AskForLook();
  } else if (!shift_) {
    StartShifting();
  }
}

// Both out of line: while the program sends on an instant line, the machine has already been
// asked for its look, and the THR write makes no call.
[[gnu::noinline]] void UartModel::AskForLook() {
  lookAsked_ = true;  // until the machine's look comes
  time_.LookSoon();
}

[[gnu::noinline]] void UartModel::StartShifting() {
  LoadShiftRegister(StartOnIdleLine(AccessTime()));
}

bool UartModel::MoveTransmitter() {
  lookAsked_ = false;
  if (wiring_.pace) return false;
  accessTimeTaken_ = false;
  const bool moved = !transmit_.empty() && MoveToLine();
  HandOverRun();
  if (moved) DriveOutput();
  return moved;
}

bool UartModel::StartRun() {
  runRoom_ = std::min(line_.SendRoom(), run_.size() - runLength_);
  return runRoom_ > 0;
}

void UartModel::SendRun() {
  line_.SendRun(std::span(run_.data(), runLength_));
  runLength_ = 0;
}

void UartModel::FlushLine() {
  HandOverRun();
  line_.Flush();
}

// A character written to an idle line starts now, less the time this model took to notice
// that the line had gone idle: a host thread that came late must not slow the line below its
// speed, while the program's own delay in writing THR still shows as a gap.
nanoseconds UartModel::StartOnIdleLine(nanoseconds now) const {
  if (!lineIdle_) return now;
  const nanoseconds late = lineIdle_->noticed - lineIdle_->since;
  return std::max(lineIdle_->since, now - late);
}

bool UartModel::MoveToLine() {
  bool moved = false;
  if (Loopback()) {
    while (!transmit_.empty()) {
      const std::uint8_t byte = transmit_.front();
      transmit_.pop_front();
      ShiftOut(byte, AccessTime());  // the receiver's timeout needs the time
      moved = true;
    }
  } else if ((lcr_ & lcr::kBreak) != 0) {
    moved = !transmit_.empty();  // during a break the line is held at space: the bytes go
    transmit_.clear();
  } else {
    // Into the run while the line has promised room for it; the line is asked again only when
    // that is used up.
    while (!transmit_.empty() && (runRoom_ > 0 || StartRun())) {
      TakeIntoRun();
      moved = true;
      if (runRoom_ == 0) EndRun();
    }
  }
  if (!moved) return false;
  changed_ = true;
  if (transmit_.empty()) TransmitterEmptied();
  return true;
}

void UartModel::ShiftDone(nanoseconds when) {
  const bool breakOn = (lcr_ & lcr::kBreak) != 0;
  if (!Loopback() && !breakOn && !LineAfterRun().CanSend()) {
    shiftHeld_ = true;  // TEMT stays low until the line has room
    return;
  }
  shiftHeld_ = false;
  const std::uint8_t byte = *shift_;
  shift_.reset();
  ShiftOut(byte, when);
  LoadShiftRegister(when);
  if (!shift_) lineIdle_ = IdleLine{when, AccessTime()};
}

void UartModel::LoadShiftRegister(nanoseconds start) {
  if (transmit_.empty()) return;
  shift_ = transmit_.front();
  transmit_.pop_front();
  lineIdle_.reset();
  shiftDone_ = start + CharacterTime();
  NoteTimedEvent(shiftDone_);
  if (transmit_.empty()) TransmitterEmptied();
}

void UartModel::ShiftOut(std::uint8_t byte, nanoseconds now) {
  changed_ = true;
  if (Loopback()) {
    ReceiveByte({byte, 0}, now);
  } else if ((lcr_ & lcr::kBreak) == 0) {  // during a break the line is held at space
    LineAfterRun().Send(byte);
  }
}

bool UartModel::Service() {
  lookAsked_ = false;  // a look of the machine's: the next THR write asks for one again
  accessTimeTaken_ = false;
  lookingAtLine_ = true;
  TakeWhatIsDue();
  FillFromInstantLine();
  HandOverRun();
  lookingAtLine_ = false;
  DriveOutput();
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

std::optional<nanoseconds> UartModel::NextEvent() {
  accessTimeTaken_ = false;
  lookingAtLine_ = true;
  const auto next = NextTimed(true);
  lookingAtLine_ = false;
  if (!next) return std::nullopt;
  return next->when;
}

void UartModel::FinishLine() {
  accessTimeTaken_ = false;
  CatchUp();
  EndRun();
  if (!Loopback() && (lcr_ & lcr::kBreak) == 0) {
    if (shift_) line_.SendAtFinish(*shift_);
    for (std::size_t i = 0; i < transmit_.size(); ++i) line_.SendAtFinish(transmit_[i]);
  }
  shift_.reset();
  shiftHeld_ = false;
  transmit_.clear();
  DriveOutput();
  line_.Finish();
}

}  // namespace pc
