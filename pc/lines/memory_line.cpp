/*
 * Passes bytes and line state between a caller's side and a UART's side, with one mutex over all
 * of it and an eventfd that tells the UART's side there is something to fetch. Push and SetInputs
 * signal the descriptor; Receive and Inputs drain it. What Send queues waits, without a signal,
 * until TakeSent collects it.
 */
#include "pc/lines/memory_line.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <stdexcept>

namespace pc {

MemoryLine::MemoryLine() : event_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (event_ < 0) throw std::runtime_error("memory line: no eventfd");
}

MemoryLine::~MemoryLine() {
  close(event_);
}

void MemoryLine::Signal() {
  const std::uint64_t one = 1;
  // A full counter is still readable, which is all the signal says.
  [[maybe_unused]] const ssize_t written = write(event_, &one, sizeof one);
}

// One read resets the counter however many signals it has gathered. With none pending it fails at
// once, as the descriptor is non-blocking; otherwise Inputs could hang here holding the lock.
void MemoryLine::Drain() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(event_, &count, sizeof count);
}

// The descriptor is signalled and drained under the lock, so that it is readable whenever
// bytes or new inputs wait.
void MemoryLine::Push(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  toUart_.insert(toUart_.end(), bytes.begin(), bytes.end());
  Signal();
}

// Takes no lock itself: the mutex is not recursive, and the overload it calls locks it.
void MemoryLine::Push(std::string_view text) {
  Push(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> MemoryLine::TakeSent() {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> sent;
  sent.swap(sent_);
  return sent;
}

std::string MemoryLine::TakeSentText() {
  const std::vector<std::uint8_t> sent = TakeSent();
  return std::string(sent.begin(), sent.end());
}

std::size_t MemoryLine::Waiting() const {
  std::lock_guard lock(mutex_);
  return toUart_.size();
}

void MemoryLine::SetInputs(ModemInputs inputs) {
  std::lock_guard lock(mutex_);
  inputs_ = inputs;
  Signal();
}

bool MemoryLine::Dtr() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool MemoryLine::Rts() const {
  std::lock_guard lock(mutex_);
  return rts_;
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

void MemoryLine::Send(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  sent_.insert(sent_.end(), bytes.begin(), bytes.end());
}

void MemoryLine::Receive(std::vector<std::uint8_t>& into) {
  std::lock_guard lock(mutex_);
  // With no bytes queued the signal may stand for new inputs, so it is left for Inputs to clear.
  if (toUart_.empty()) return;
  into.insert(into.end(), toUart_.begin(), toUart_.end());
  toUart_.clear();
  // This also clears a signal from SetInputs, so after a wake-up the inputs must be read too.
  Drain();
}

ModemInputs MemoryLine::Inputs() {
  std::lock_guard lock(mutex_);
  // Bytes still queued keep the descriptor readable, so reading the inputs first cannot hide them.
  if (toUart_.empty()) Drain();  // all news taken: the bytes before, the inputs now
  return inputs_;
}

void MemoryLine::SetOutputs(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  dtr_ = dtr;
  rts_ = rts;
}

void MemoryLine::SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) {
  std::lock_guard lock(mutex_);
  bitsPerSecond_ = bitsPerSecond;
  lineControl_ = lineControl;
}

// Sets the flag alone; bytes still queued can be taken afterwards.
void MemoryLine::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
}

}  // namespace pc
