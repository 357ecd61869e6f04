// Time that passes while the kit runs: the real memory of the emulated PC, where every read of
// the BIOS tick count lets one tick pass, and keys that the sysop presses (or other events) when
// the clock reaches their tick, in the order they were given. A test can then let a pause or a
// chat wait for minutes and still end it, without threads.
//
// The tick moves the manual clock alone, or the whole machine's time, so that its devices (a
// paced UART, its interrupts) do what that tick allows.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/tick_clock.h"
#include "pc/machine.h"
#include "platform/memory.h"

namespace testing_support {

// One BIOS tick: 65536 counts of the 1193182 Hz timer.
inline constexpr std::chrono::nanoseconds kTickTime{54'925'494};

class PassingTime final : public platform::Memory {
 public:
  // A tick moves the clock alone.
  PassingTime(platform::Memory& memory, pc::ManualClock& clock, pc::KeyboardBuffer& keyboard)
      : memory_(memory),
        passTick_([&clock] { clock.Advance(1); }),
        clock_(clock),
        keyboard_(keyboard) {}
  // A tick moves the machine's time, and its devices with it.
  PassingTime(platform::Memory& memory, pc::Machine& machine)
      : memory_(memory),
        passTick_([&machine] { machine.AdvanceTime(kTickTime); }),
        clock_(machine.Clock()),
        keyboard_(machine.Keyboard()) {}

  std::uint32_t Ticks() { return clock_.Ticks(); }

  // The key goes into the keyboard buffer once the clock has moved `ticks` on from now.
  void KeyAfter(std::uint32_t ticks, pc::KeyStroke key) {
    After(ticks, [this, key] { keyboard_.Push(key); });
  }
  // Anything else that happens then: a caller's bytes, a hang-up.
  void After(std::uint32_t ticks, std::function<void()> event) {
    events_.emplace_back(clock_.Ticks() + ticks, std::move(event));
  }

  // Keys still to come.
  bool Pending() const { return !events_.empty(); }

  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) override {
    return memory_.Read8(segment, offset);
  }
  std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) override {
    return memory_.Read16(segment, offset);
  }
  std::uint32_t Read32(std::uint16_t segment, std::uint16_t offset) override {
    Pass(segment, offset);
    return memory_.Read32(segment, offset);
  }
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
    memory_.Write8(segment, offset, value);
  }
  void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) override {
    memory_.Write16(segment, offset, value);
  }

 private:
  // A tick passes at each reading of the count, before it.
  void Pass(std::uint16_t segment, std::uint16_t offset) {
    if (segment != platform::kBiosDataSegment || offset != platform::kTickCountLow) return;
    passTick_();
    while (!events_.empty() && clock_.Ticks() >= events_.front().first) {
      const std::function<void()> event = std::move(events_.front().second);
      events_.pop_front();
      event();
    }
  }

  platform::Memory& memory_;
  std::function<void()> passTick_;
  pc::TickClock& clock_;
  pc::KeyboardBuffer& keyboard_;
  std::deque<std::pair<std::uint32_t, std::function<void()>>> events_;
};

}  // namespace testing_support
