// The PC's timer (the 8253/8254's channel 0) and the BIOS tick it drives.
#pragma once

#include <cstdint>

namespace chips::timer {

// The timer's input clock: the PC's 14.31818 MHz crystal divided by 12.
inline constexpr std::int64_t kInputHz = 1193182;
// The BIOS leaves channel 0 counting from 0, that is 65536 counts, between two timer
// interrupts: about 18.2 ticks a second.
inline constexpr std::int64_t kCountsPerTick = 65536;

}  // namespace chips::timer
