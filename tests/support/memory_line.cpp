/*
 * Keeps both directions of a serial line in memory: a queue of characters toward the UART and a
 * vector of bytes the UART sent. The test fills the one and drains the other while the UART's
 * overrides work on the same state, so one mutex guards it all. A change that may let the UART go
 * on ends in News(), called after the lock is let go, since the mutex cannot be taken twice by one
 * thread. waiting_ repeats the queue's length, so that it can be read without the mutex.
 */
#include "tests/support/memory_line.h"

#include <algorithm>

namespace pc {

void MemoryLine::Push(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    for (const std::uint8_t byte : bytes) toUart_.push_back({byte, 0});
    waiting_ = toUart_.size();
  }
  News();
}

void MemoryLine::Push(std::string_view text) {
  Push(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void MemoryLine::Push(LineCharacter character) {
  {
    std::lock_guard lock(mutex_);
    toUart_.push_back(character);
    waiting_ = toUart_.size();
  }
  News();
}

// The swap leaves sent_ empty, so each byte is handed out once and a limit set with LimitSent
// starts again from zero.
std::vector<std::uint8_t> MemoryLine::TakeSent() {
  std::vector<std::uint8_t> sent;
  {
    std::lock_guard lock(mutex_);
    sent.swap(sent_);
  }
  if (room_ && !sent.empty()) News();  // room again for a transmitter that waited
  return sent;
}

std::string MemoryLine::TakeSentText() {
  const std::vector<std::uint8_t> sent = TakeSent();
  return std::string(sent.begin(), sent.end());
}

std::size_t MemoryLine::Waiting() const {
  return waiting_.load();
}

void MemoryLine::LimitSent(std::optional<std::size_t> room) {
  {
    std::lock_guard lock(mutex_);
    room_ = room;
  }
  News();
}

void MemoryLine::HonourRts() {
  {
    std::lock_guard lock(mutex_);
    honoursRts_ = true;
  }
  News();
}

void MemoryLine::SetInputs(ModemInputs inputs) {
  {
    std::lock_guard lock(mutex_);
    inputs_ = inputs;
  }
  News();
}

bool MemoryLine::Dtr() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool MemoryLine::Rts() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

bool MemoryLine::BreakOn() const {
  std::lock_guard lock(mutex_);
  return break_;
}

std::uint32_t MemoryLine::BitsPerSecond() const {
  std::lock_guard lock(mutex_);
  return bitsPerSecond_;
}

std::uint8_t MemoryLine::LineControl() const {
  std::lock_guard lock(mutex_);
  return lineControl_;
}

bool MemoryLine::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::optional<LineArrival> MemoryLine::Receive() {
  std::lock_guard lock(mutex_);
  // Characters held back by RTS stay queued in their order; none is lost.
  if (toUart_.empty() || Held()) return std::nullopt;
  const LineCharacter character = toUart_.front();
  toUart_.pop_front();
  waiting_ = toUart_.size();
  return LineArrival{character, 1, true};
}

std::size_t MemoryLine::WireBytesWaiting() {
  std::lock_guard lock(mutex_);
  return Held() ? 0 : toUart_.size();
}

void MemoryLine::HangUp() {
  {
    std::lock_guard lock(mutex_);
    inputs_.dcd = false;
  }
  News();
}

ModemInputs MemoryLine::Inputs() {
  std::lock_guard lock(mutex_);
  return inputs_;
}

bool MemoryLine::CanSend() {
  std::lock_guard lock(mutex_);
  return !room_ || sent_.size() < *room_;
}

std::size_t MemoryLine::SendRoom() {
  std::lock_guard lock(mutex_);
  if (!room_) return promised_;
  // With 4 promised, a room of 10 and 8 bytes not yet taken, the answer is 2. The comparison comes
  // before the subtraction because a limit set below what is already held would make the unsigned
  // difference wrap.
  return std::min(promised_, sent_.size() < *room_ ? *room_ - sent_.size() : 0);
}

void MemoryLine::PromiseRoom(std::size_t characters) {
  std::lock_guard lock(mutex_);
  promised_ = characters;
}

void MemoryLine::Send(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  if (!finished_) sent_.push_back(byte);
}

// Unlike Send, this still adds its byte after Finish.
void MemoryLine::SendAtFinish(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  sent_.push_back(byte);
}

void MemoryLine::SetBreak(bool on) {
  std::lock_guard lock(mutex_);
  break_ = on;
}

void MemoryLine::SetOutputs(bool dtr, bool rts) {
  bool released = false;
  {
    std::lock_guard lock(mutex_);
    // Held() has to be asked before rts_ changes: afterwards it is false whenever rts is true, and
    // the release would go unnoticed.
    released = Held() && rts;
    dtr_ = dtr;
    rts_ = rts;
    // Until this is first set Held() is false, although rts_ starts out low.
    outputsSet_ = true;
  }
  if (released) News();  // the caller's characters come on
}

void MemoryLine::SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) {
  std::lock_guard lock(mutex_);
  bitsPerSecond_ = bitsPerSecond;
  lineControl_ = lineControl;
}

void MemoryLine::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
}

}  // namespace pc
