#include "pc/hardware/uart_model.h"

#include <algorithm>
#include <array>

namespace pc {

using namespace uart;
using std::chrono::nanoseconds;

namespace {

constexpr std::array<std::size_t, 4> kTriggerLevels{1, 4, 8, 14};
constexpr int kTimeoutCharacters = 4;
constexpr std::uint8_t kIirSourceMask = 0x0F;
constexpr std::uint8_t kLcrFramingBits = 0x7F;  // all but DLAB

}  // namespace

UartModel::UartModel(const Wiring& wiring, SerialLine& line, TickClock& clock, PicModel* pic)
    : wiring_(wiring),
      line_(line),
      clock_(clock),
      manualClock_(dynamic_cast<ManualClock*>(&clock)),
      pic_(pic) {
  if (pic_) sourceBit_ = pic_->AddSource(wiring_.irq);
  lineInputs_ = line_.Inputs();
  msrInputs_ = ModemStatusInputs();
  lastRxActivity_ = clock_.Now();
}

bool UartModel::HasFifo() const {
  return wiring_.variant == UartVariant::k16550 || wiring_.variant == UartVariant::k16550A;
}

std::size_t UartModel::ReceiveRoom() const {
  return fifoOn_ ? kFifoSize : 1;
}

std::size_t UartModel::TransmitRoom() const {
  return fifoOn_ ? kFifoSize : 1;
}

nanoseconds UartModel::CharacterTimeLocked() const {
  // Start bit, 5-8 data bits, parity, and 1, 1.5 (five data bits) or 2 stop bits, counted in
  // half bits so that 1.5 stays exact.
  const int dataBits = 5 + (lcr_ & kLcrWordLengthMask);
  int halfBits = 2 * (1 + dataBits) + ((lcr_ & kLcrParity) ? 2 : 0);
  if (lcr_ & kLcrTwoStopBits) {
    halfBits += dataBits == 5 ? 3 : 4;
  } else {
    halfBits += 2;
  }
  const std::int64_t divisor = divisor_ == 0 ? 0x10000 : divisor_;  // the counter wraps
  return nanoseconds(halfBits * divisor * 1000000000LL / (2 * std::int64_t{kClockHz}));
}

nanoseconds UartModel::CharacterTime() {
  std::lock_guard lock(mutex_);
  return CharacterTimeLocked();
}

std::uint8_t UartModel::Read(std::uint16_t port) {
  std::lock_guard lock(mutex_);
  accessTime_.reset();
  CatchUp();
  const std::uint8_t value = ReadLocked(static_cast<std::uint16_t>(port - wiring_.base));
  UpdateInterrupt();
  return value;
}

void UartModel::Write(std::uint16_t port, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  accessTime_.reset();
  CatchUp();
  WriteLocked(static_cast<std::uint16_t>(port - wiring_.base), value);
  UpdateInterrupt();
}

std::uint8_t UartModel::ReadLocked(std::uint16_t offset) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kData: {
      if (dlab) return static_cast<std::uint8_t>(divisor_ & 0xFF);
      if (receiver_.empty()) return lastRead_;
      lastRead_ = receiver_.front().byte;
      receiver_.pop_front();
      if (!receiver_.empty()) lsrErrors_ |= receiver_.front().errors;  // the new top's errors
      const nanoseconds now = AccessTime();
      lastRxActivity_ = now;
      timeoutPending_ = false;
      if (!receiver_.empty()) NoteTimedEvent(now + kTimeoutCharacters * CharacterTimeLocked());
      TakeFromWire(now);
      return lastRead_;
    }
    case kIer:
      return dlab ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case kIir: {
      const std::uint8_t iir = InterruptIdentification();
      // Reading IIR clears THRE only when IIR reports it.
      if ((iir & kIirSourceMask) == kIirTransmitEmpty) threPending_ = false;
      return iir;
    }
    case kLcr:
      return lcr_;
    case kMcr:
      return mcr_;
    case kLsr: {
      const std::uint8_t lsr = LineStatus();
      lsrErrors_ = 0;
      if (manualClock_ && !(lsr & kLsrTransmitEmpty)) manualClock_->AdvanceTime(kBusyPollCost);
      return lsr;
    }
    case kMsr: {
      const std::uint8_t msr = static_cast<std::uint8_t>(msrInputs_ | msrDeltas_);
      msrDeltas_ = 0;
      return msr;
    }
    case kScratch:
      return wiring_.variant == UartVariant::k8250B ? 0xFF : scratch_;  // no register: it floats
    default:
      return 0xFF;
  }
}

void UartModel::WriteLocked(std::uint16_t offset, std::uint8_t value) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kData:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else if (wiring_.pace || (mcr_ & kMcrLoopback)) {
        TransmitByte(value, AccessTime());
      } else {
        TransmitByte(value, nanoseconds{0});  // an instant line takes it without a clock
      }
      return;
    case kIer:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        return;
      } else {
        const std::uint8_t was = ier_;
        ier_ = value & 0x0F;
        // Enabling the THRE interrupt with THR empty raises it at once.
        if ((ier_ & kIerTransmitEmpty) && !(was & kIerTransmitEmpty) && transmit_.empty()) {
          threPending_ = true;
        }
        if ((ier_ & kIerReceived) && fifoOn_ && !receiver_.empty()) {
          NoteTimedEvent(lastRxActivity_ + kTimeoutCharacters * CharacterTimeLocked());
        }
      }
      return;
    case kIir: {               // FCR
      if (!HasFifo()) return;  // an 8250 or 16450 has no FCR
      const bool on = (value & kFcrEnable) != 0;
      const bool transmitHeld = !transmit_.empty();
      if (on != fifoOn_) {
        receiver_.clear();
        transmit_.clear();
        timeoutPending_ = false;
        fifoOn_ = on;
      }
      if (on) {
        if (value & kFcrClearReceive) {
          receiver_.clear();
          timeoutPending_ = false;
        }
        if (value & kFcrClearTransmit) transmit_.clear();
        trigger_ = kTriggerLevels[static_cast<std::size_t>(value >> 6)];
      }
      if (transmitHeld && transmit_.empty()) TransmitterEmptied();
      TakeFromWire(AccessTime());
      return;
    }
    case kLcr: {
      const bool breakStarts = (value & kLcrBreak) && !(lcr_ & kLcrBreak);
      lcr_ = value;
      // A break sent in loopback comes back as one 00h byte with the break bit.
      if (breakStarts && (mcr_ & kMcrLoopback)) ReceiveByte({0x00, kLsrBreak}, AccessTime());
      UpdateFraming();
      return;
    }
    case kMcr: {
      const bool wasLoopback = (mcr_ & kMcrLoopback) != 0;
      mcr_ = value & kMcrMask;
      UpdateModemInputs();
      UpdateOutputs();
      if (wasLoopback && !(mcr_ & kMcrLoopback)) TakeFromWire(AccessTime());
      return;
    }
    case kScratch:
      scratch_ = value;
      return;
    default:
      return;  // LSR and MSR are read-only
  }
}

std::uint8_t UartModel::InterruptIdentification() const {
  std::uint8_t fifoBits = 0;
  if (fifoOn_)
    fifoBits = wiring_.variant == UartVariant::k16550A ? kIirFifoUsable : kIirFifoUnusable;
  const bool dataWaiting = fifoOn_ ? receiver_.size() >= trigger_ : !receiver_.empty();
  std::uint8_t source = kIirNone;
  if ((ier_ & kIerLineStatus) && (lsrErrors_ & kLsrErrorBits)) {
    source = kIirLineStatus;
  } else if ((ier_ & kIerReceived) && timeoutPending_) {
    source = kIirTimeout;
  } else if ((ier_ & kIerReceived) && dataWaiting) {
    source = kIirReceived;
  } else if ((ier_ & kIerTransmitEmpty) && threPending_) {
    source = kIirTransmitEmpty;
  } else if ((ier_ & kIerModemStatus) && msrDeltas_) {
    source = kIirModemStatus;
  }
  return static_cast<std::uint8_t>(fifoBits | source);
}

std::uint8_t UartModel::LineStatus() const {
  std::uint8_t lsr = lsrErrors_;
  if (!receiver_.empty()) lsr |= kLsrDataReady;
  if (transmit_.empty()) {
    lsr |= kLsrTransmitEmpty;
    if (!shift_) lsr |= kLsrShiftEmpty;
  }
  if (fifoOn_ && std::any_of(receiver_.begin(), receiver_.end(),
                             [](const Received& r) { return r.errors != 0; })) {
    lsr |= kLsrFifoError;
  }
  return lsr;
}

std::uint8_t UartModel::ModemStatusInputs() const {
  if (mcr_ & kMcrLoopback) {
    // The outputs come back as inputs: DTR to DSR, RTS to CTS, OUT1 to RI, OUT2 to DCD.
    return static_cast<std::uint8_t>(
        ((mcr_ & kMcrDtr) ? kMsrDsr : 0) | ((mcr_ & kMcrRts) ? kMsrCts : 0) |
        ((mcr_ & kMcrOut1) ? kMsrRi : 0) | ((mcr_ & kMcrOut2) ? kMsrDcd : 0));
  }
  return static_cast<std::uint8_t>((lineInputs_.cts ? kMsrCts : 0) |
                                   (lineInputs_.dsr ? kMsrDsr : 0) | (lineInputs_.ri ? kMsrRi : 0) |
                                   (lineInputs_.dcd ? kMsrDcd : 0));
}

void UartModel::UpdateModemInputs() {
  const std::uint8_t now = ModemStatusInputs();
  const std::uint8_t changed = now ^ msrInputs_;
  if (changed == 0) return;
  if (changed & kMsrCts) msrDeltas_ |= kMsrDeltaCts;
  if (changed & kMsrDsr) msrDeltas_ |= kMsrDeltaDsr;
  if (changed & kMsrDcd) msrDeltas_ |= kMsrDeltaDcd;
  if ((changed & kMsrRi) && !(now & kMsrRi)) msrDeltas_ |= kMsrTrailingRi;  // only 1 to 0
  msrInputs_ = now;
  changed_ = true;
}

void UartModel::UpdateOutputs() {
  // In loopback the output pins are held inactive.
  const bool loopback = (mcr_ & kMcrLoopback) != 0;
  const std::pair<bool, bool> outputs{!loopback && (mcr_ & kMcrDtr), !loopback && (mcr_ & kMcrRts)};
  if (outputs != sentOutputs_) {
    sentOutputs_ = outputs;
    line_.SetOutputs(outputs.first, outputs.second);
  }
}

void UartModel::UpdateFraming() {
  if (lcr_ & kLcrDlab) return;  // the divisor is being changed; tell the line once it is done
  const std::uint32_t divisor = divisor_ == 0 ? 0x10000 : divisor_;
  const std::pair<std::uint32_t, std::uint8_t> framing{
      std::max<std::uint32_t>(1, kClockHz / divisor),
      static_cast<std::uint8_t>(lcr_ & kLcrFramingBits)};
  if (framing != sentFraming_) {
    sentFraming_ = framing;
    line_.SetFraming(framing.first, framing.second);
  }
}

void UartModel::UpdateInterrupt() {
  // OUT2 enables the PC's IRQ driver; in loopback the OUT2 pin is held inactive, so no IRQ.
  const bool gate = (mcr_ & kMcrOut2) && !(mcr_ & kMcrLoopback);
  const bool level = gate && (InterruptIdentification() & kIirNone) == 0;
  if (level == interruptOutput_) return;
  interruptOutput_ = level;
  if (pic_) pic_->SetSource(wiring_.irq, sourceBit_, level);
}

bool UartModel::InterruptOutput() {
  std::lock_guard lock(mutex_);
  return interruptOutput_;
}

nanoseconds UartModel::AccessTime() {
  if (!accessTime_) accessTime_ = clock_.Now();
  return *accessTime_;
}

void UartModel::CatchUp() {
  for (;;) {
    std::optional<nanoseconds> next;
    enum class Event { kShift, kReceive, kTimeout } event = Event::kShift;
    auto consider = [&](nanoseconds when, Event what) {
      if (!next || when < *next) {
        next = when;
        event = what;
      }
    };
    if (shift_) consider(shiftDone_, Event::kShift);
    if (rxDone_) consider(*rxDone_, Event::kReceive);
    if (fifoOn_ && !receiver_.empty() && !timeoutPending_) {
      consider(lastRxActivity_ + kTimeoutCharacters * CharacterTimeLocked(), Event::kTimeout);
    }
    if (!next || *next > AccessTime()) break;
    switch (event) {
      case Event::kShift: {
        const std::uint8_t byte = *shift_;
        shift_.reset();
        ShiftOut(byte, *next);
        LoadShiftRegister(*next);
        if (!shift_) lineIdle_ = IdleLine{*next, AccessTime()};
        break;
      }
      case Event::kReceive: {
        rxDone_.reset();
        const std::uint8_t byte = wire_.front();
        wire_.pop_front();
        ReceiveByte({byte, 0}, *next);
        // The next character starts when the program could first see this one: a host thread
        // that came late must not pile characters into the receiver faster than the line
        // speed lets a program read them.
        TakeFromWire(AccessTime());
        break;
      }
      case Event::kTimeout:
        timeoutPending_ = true;
        changed_ = true;
        break;
    }
    UpdateInterrupt();
  }
  if (PullLine()) TakeFromWire(AccessTime());
  const ModemInputs inputs = line_.Inputs();
  if (inputs != lineInputs_) {
    lineInputs_ = inputs;
    UpdateModemInputs();
  }
}

bool UartModel::PullLine() {
  incoming_.clear();
  line_.Receive(incoming_);
  if (incoming_.empty()) return false;
  wire_.insert(wire_.end(), incoming_.begin(), incoming_.end());
  changed_ = true;
  return true;
}

void UartModel::TakeFromWire(nanoseconds now) {
  if (mcr_ & kMcrLoopback) return;  // the receiver listens to the transmitter only
  if (!wiring_.pace) {
    while (!wire_.empty() && receiver_.size() < ReceiveRoom()) {
      ReceiveByte({wire_.front(), 0}, now);
      wire_.pop_front();
    }
    return;
  }
  if (!rxDone_ && !wire_.empty()) {
    rxDone_ = now + CharacterTimeLocked();
    NoteTimedEvent(*rxDone_);
  }
}

void UartModel::ReceiveByte(Received byte, nanoseconds now) {
  receivedCount_.fetch_add(1, std::memory_order_relaxed);
  lastRxActivity_ = now;
  timeoutPending_ = false;
  changed_ = true;
  if (receiver_.size() >= ReceiveRoom()) {
    lsrErrors_ |= kLsrOverrun;
    if (!fifoOn_) {  // the new byte overwrites RBR; a full FIFO loses it
      receiver_.back() = byte;
      lsrErrors_ |= byte.errors;
    }
    return;
  }
  receiver_.push_back(byte);
  if (receiver_.size() == 1) lsrErrors_ |= byte.errors;
  if (fifoOn_) NoteTimedEvent(now + kTimeoutCharacters * CharacterTimeLocked());
}

void UartModel::TransmitByte(std::uint8_t byte, nanoseconds now) {
  threPending_ = false;
  UpdateInterrupt();
  if (transmit_.size() < TransmitRoom()) {
    transmit_.push_back(byte);
  } else if (!fifoOn_) {
    transmit_.back() = byte;  // THR written while still full: the older byte is gone
  }                           // a full transmit FIFO drops the byte, as the chip does
  if (!wiring_.pace) {
    while (!transmit_.empty()) {
      const std::uint8_t next = transmit_.front();
      transmit_.pop_front();
      ShiftOut(next, now);
    }
    TransmitterEmptied();
    return;
  }
  if (!shift_) LoadShiftRegister(StartOnIdleLine(now));
}

// A character written to an idle line starts now, less the time this model took to notice
// that the line had gone idle: a host thread that came late must not slow the line below its
// speed, while the program's own delay in writing THR still shows as a gap.
nanoseconds UartModel::StartOnIdleLine(nanoseconds now) const {
  if (!lineIdle_) return now;
  const nanoseconds late = lineIdle_->noticed - lineIdle_->since;
  return std::max(lineIdle_->since, now - late);
}

void UartModel::ShiftOut(std::uint8_t byte, nanoseconds now) {
  changed_ = true;
  if (mcr_ & kMcrLoopback) {
    ReceiveByte({byte, 0}, now);
  } else {
    line_.Send({&byte, 1});
  }
}

void UartModel::LoadShiftRegister(nanoseconds start) {
  if (transmit_.empty()) return;
  shift_ = transmit_.front();
  transmit_.pop_front();
  lineIdle_.reset();
  shiftDone_ = start + CharacterTimeLocked();
  NoteTimedEvent(shiftDone_);
  if (transmit_.empty()) TransmitterEmptied();
}

void UartModel::TransmitterEmptied() {
  if (ier_ & kIerTransmitEmpty) threPending_ = true;
}

void UartModel::NoteTimedEvent(nanoseconds when) {
  if (onTimedEvent_) onTimedEvent_(when);
}

void UartModel::OnTimedEvent(std::function<void(nanoseconds)> callback) {
  std::lock_guard lock(mutex_);
  onTimedEvent_ = std::move(callback);
}

bool UartModel::Service() {
  std::lock_guard lock(mutex_);
  accessTime_.reset();
  CatchUp();
  UpdateInterrupt();
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

std::optional<nanoseconds> UartModel::NextEvent() {
  std::lock_guard lock(mutex_);
  std::optional<nanoseconds> next;
  auto consider = [&](nanoseconds when) {
    if (!next || when < *next) next = when;
  };
  if (shift_) consider(shiftDone_);
  if (rxDone_) consider(*rxDone_);
  if (fifoOn_ && (ier_ & kIerReceived) && !receiver_.empty() && !timeoutPending_) {
    consider(lastRxActivity_ + kTimeoutCharacters * CharacterTimeLocked());
  }
  return next;
}

void UartModel::FinishLine() {
  {
    std::lock_guard lock(mutex_);
    accessTime_.reset();
    CatchUp();
    if (!(mcr_ & kMcrLoopback)) {
      std::vector<std::uint8_t> rest;
      if (shift_) rest.push_back(*shift_);
      rest.insert(rest.end(), transmit_.begin(), transmit_.end());
      if (!rest.empty()) line_.Send(rest);
    }
    shift_.reset();
    transmit_.clear();
  }
  line_.Finish();
}

}  // namespace pc
