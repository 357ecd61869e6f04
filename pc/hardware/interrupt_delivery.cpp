/*
 * Takes the interrupts the PIC requests while the flag is on, running each vector's entry on the
 * calling thread.
 */
#include "pc/hardware/interrupt_delivery.h"

namespace pc {

int InterruptDelivery::DeliverPending() {
  int ran = 0;
  while (pic_.InterruptRequested() && !cpu_.InterruptsOff()) {
    // With the flag off, a nested call made from the handler runs nothing until the handler turns
    // interrupts on.
    cpu_.DisableInterrupts();
    const std::uint8_t vector = pic_.Acknowledge();
    const platform::InterruptVector entry = cpu_.GetVector(vector);
    if (entry.entry) {
      entry.entry(entry.context);
    } else {
      stray_.store(stray_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      // A spurious vector has no in-service bit, so an EOI for it would end another interrupt's
      // service.
      if (pic_.InService(vector)) pic_.EndOfInterrupt(vector);
    }
    // One writer: a plain increment, without the bus lock a fetch_add would take.
    delivered_.store(delivered_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    ++ran;
    cpu_.RestoreInterrupts(true);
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

}  // namespace pc
