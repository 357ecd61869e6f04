// When an empty key poll may halt the CPU until the next key, tick or interrupt.
//
// Only once the caller has been quiet for a while: a program still working through what the
// last bytes brought (a caller's typed-ahead text in its ring, which the machine cannot see)
// polls at full speed, as it would on a PC, while a program that has nothing to do costs
// almost nothing. The program's own output does not keep it awake.
#pragma once

#include <chrono>
#include <cstdint>

namespace pc {

class HaltPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::microseconds kAwakeAfterInput{2000};

  // `received`: the count of bytes the UARTs have taken from their lines so far.
  bool MayHalt(std::uint64_t received, Clock::time_point now) {
    if (received != receivedAtLastLook_) {
      receivedAtLastLook_ = received;
      lastInputSeen_ = now;
      return false;
    }
    return now - lastInputSeen_ >= kAwakeAfterInput;
  }

 private:
  std::uint64_t receivedAtLastLook_ = 0;
  Clock::time_point lastInputSeen_{};
};

}  // namespace pc
