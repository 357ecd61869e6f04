// Time that passes while the kit runs: the real memory of the emulated PC, where every read of
// the BIOS tick count moves the manual clock on by one tick, and keys that the sysop presses
// when the clock reaches their tick. A test can then let a pause or a chat wait for minutes
// and still end it, without threads.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "pc/keyboard_buffer.h"
#include "pc/tick_clock.h"
#include "platform/memory.h"

namespace testing_support {

class PassingTime final : public platform::Memory {
 public:
  PassingTime(platform::Memory& memory, pc::ManualClock& clock, pc::KeyboardBuffer& keyboard)
      : memory_(memory), clock_(clock), keyboard_(keyboard) {}

  // The key goes into the keyboard buffer once the clock has moved `ticks` on from now.
  void KeyAfter(std::uint32_t ticks, pc::KeyStroke key) {
    keys_.emplace_back(clock_.Ticks() + ticks, key);
  }

  // Keys still to come.
  bool Pending() const { return !keys_.empty(); }

  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) override {
    Pass(segment, offset);
    return memory_.Read8(segment, offset);
  }
  std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) override {
    Pass(segment, offset);
    return memory_.Read16(segment, offset);
  }
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
    memory_.Write8(segment, offset, value);
  }
  void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) override {
    memory_.Write16(segment, offset, value);
  }

 private:
  // Whole reads of the count are three word reads (high, low, high): a tick passes at each
  // read of the high word that starts one, so a reading is never torn.
  void Pass(std::uint16_t segment, std::uint16_t offset) {
    if (segment != platform::kBiosDataSegment || offset != platform::kTickCountHigh) return;
    if (++highReads_ % 2 == 0) return;
    clock_.Advance(1);
    while (!keys_.empty() && clock_.Ticks() >= keys_.front().first) {
      keyboard_.Push(keys_.front().second);
      keys_.pop_front();
    }
  }

  platform::Memory& memory_;
  pc::ManualClock& clock_;
  pc::KeyboardBuffer& keyboard_;
  std::deque<std::pair<std::uint32_t, pc::KeyStroke>> keys_;
  unsigned highReads_ = 0;
};

}  // namespace testing_support
