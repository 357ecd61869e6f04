/*
 * Steps a manual clock from one port event to the next, servicing ports and delivering interrupts
 * until both are idle.
 */
#include "pc/manual_scheduler.h"

namespace pc {

void ManualScheduler::DeliverInterrupts() {
  for (;;) {
    const bool changed = ports_.ServiceAll();
    const bool delivered = delivery_.DeliverPending() > 0;
    if (!changed && !delivered) return;
  }
}

void ManualScheduler::AdvanceTime(std::chrono::nanoseconds time) {
  // Fixed before the loop, because a port access during delivery also moves the clock.
  const std::chrono::nanoseconds end = clock_.Now() + time;
  // Event by event, so that every interrupt comes at its moment.
  for (;;) {
    DeliverInterrupts();
    const auto next = ports_.NextEvent();
    if (!next || *next > end) break;
    if (*next > clock_.Now()) clock_.AdvanceTime(*next - clock_.Now());
  }
  if (end > clock_.Now()) clock_.AdvanceTime(end - clock_.Now());
  DeliverInterrupts();
}

}  // namespace pc
