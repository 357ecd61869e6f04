#include "pc/hardware/interrupt_delivery.h"

#include <optional>

namespace pc {

int InterruptDelivery::DeliverPending() {
  return Deliver(true);
}

int InterruptDelivery::DeliverPendingIfFree() {
  return Deliver(false);
}

int InterruptDelivery::Deliver(bool wait) {
  int ran = 0;
  while (pic_.InterruptRequested() && !cpu_.HeldByCaller()) {
    bool wasEnabled = true;
    if (wait) {
      wasEnabled = cpu_.DisableInterrupts();
    } else if (!cpu_.TryDisableInterrupts()) {
      break;
    }
    // Another thread may have taken the request while this one waited for the flag; a CPU
    // that had interrupts off never saw it.
    const auto vector =
        pic_.InterruptRequested() ? std::optional(pic_.Acknowledge()) : std::nullopt;
    if (vector) {
      const platform::InterruptVector entry = cpu_.GetVector(*vector);
      if (entry.entry) {
        entry.entry(entry.context);
      } else {
        ++stray_;
        if (pic_.InService(*vector)) pic_.EndOfInterrupt(*vector);
      }
      ++delivered_;
      ++ran;
    }
    cpu_.RestoreInterrupts(wasEnabled);
  }
  return ran;
}

std::uint8_t DeliveringPorts::In(std::uint16_t port) {
  const std::uint8_t value = bus_.In(port);
  boundaries_.AfterPortAccess();
  return value;
}

void DeliveringPorts::Out(std::uint16_t port, std::uint8_t value) {
  bus_.Out(port, value);
  boundaries_.AfterPortAccess();
}

void DeliveringCpu::RestoreInterrupts(bool wasEnabled) {
  cpu_.RestoreInterrupts(wasEnabled);
  boundaries_.AfterInterruptsRestored();
}

}  // namespace pc
