// A timed wait on the BIOS tick count, which runs from 0 to platform::kTicksPerDay - 1 and then
// starts again at midnight.
#pragma once

#include <cstdint>

namespace serial {

struct EventTimer {
  std::int32_t start = 0;   // the tick count when the timer was started
  std::int32_t expiry = 0;  // start plus the length; may exceed kTicksPerDay
};

}  // namespace serial
