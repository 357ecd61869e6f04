#include "pc/com_ports.h"

#include <algorithm>

#include "pc/dos/termination.h"
#include "pc/lines/line_factory.h"

namespace pc {

Result<void, ComPorts::OpenError> ComPorts::Open(const std::array<ComPortConfig, kCount>& config,
                                                 const LineSupplier& supplier,
                                                 const Wiring& wiring) {
  time_ = &wiring.time;
  for (std::size_t i = 0; i < kCount; ++i) {
    const ComPortConfig& com = config[i];
    Port& port = ports_[i];
    if (com.kind == LineKind::kNone) continue;
    if (com.kind == LineKind::kSupplied) {
      if (supplier) port.line = supplier(i);
      if (!port.line) {
        return Unexpected(OpenError{"COM" + std::to_string(i + 1) + ": no line was supplied"});
      }
    } else {
      const std::string name = "COM" + std::to_string(i + 1) + ": ";
      if (wiring.loop == nullptr) {
        return Unexpected(OpenError{name + "a line to a caller needs the machine's real clock"});
      }
      auto opened =
          OpenSerialLine(com, LineHost{*wiring.loop, wiring.stop, wiring.loop->WakeDescriptor()});
      if (!opened) {
        return Unexpected(OpenError{name + opened.error().message, wiring.stop && wiring.stop()});
      }
      port.line = std::move(*opened);
    }
    port.line->OnNews(wiring.news);
    port.carrier = std::make_unique<CarrierSwitch>(*port.line);
    UartModel::Wiring uartWiring;
    uartWiring.variant = com.uart;
    uartWiring.base = com.base.value_or(chips::isa::kComPorts[i].base);
    uartWiring.pace = com.pace;
    // The UART's interrupt output drives its IRQ's input of the PIC.
    port.irq =
        std::make_unique<PicInput>(wiring.pic, com.irq.value_or(chips::isa::kComPorts[i].irq));
    port.uart = std::make_unique<UartModel>(uartWiring, *port.carrier, wiring.time,
                                            InterruptOutput(&PicInput::SetLevel, port.irq.get()));
    wiring.bus.Map(uartWiring.base, uart::kRegisterCount, *port.uart);
  }
  return {};
}

bool ComPorts::Any() const {
  for (const Port& port : ports_) {
    if (port.uart) return true;
  }
  return false;
}

bool ComPorts::TakeHangUp() {
  if (!HangUpPending()) return false;  // mostly: one load
  const auto inUse = [](const Port& port) { return port.carrier && port.carrier->InUse(); };
  if (std::none_of(ports_.begin(), ports_.end(), inUse) || !pc::TakeHangUp()) return false;
  for (Port& port : ports_) {
    if (!inUse(port)) continue;
    port.uart->HandOverRun();  // what the program sent before the hang-up is the line's
    port.carrier->DropCarrier();
  }
  if (!hungUpAt_) hungUpAt_ = time_->Now();
  return true;
}

bool ComPorts::ServiceAll() {
  TakeHangUp();
  bool changed = false;
  for (Port& port : ports_) {
    if (port.uart && port.uart->Service()) changed = true;
  }
  return changed;
}

std::optional<std::chrono::nanoseconds> ComPorts::NextEvent() {
  std::optional<std::chrono::nanoseconds> next;
  for (Port& port : ports_) {
    if (!port.uart) continue;
    const auto event = port.uart->NextEvent();
    // Keeps the earliest event; the result stays empty when no UART expects one.
    if (event && (!next || *event < *next)) next = event;
  }
  return next;
}

bool ComPorts::MoveTransmitters() {
  bool moved = false;
  for (Port& port : ports_) {
    if (port.uart && port.uart->MoveTransmitter()) moved = true;
  }
  return moved;
}

void ComPorts::FlushAll() {
  for (Port& port : ports_) {
    if (port.uart) port.uart->FlushLine();
  }
}

void ComPorts::FinishAll() {
  if (finished_) return;
  finished_ = true;
  for (Port& port : ports_) {
    if (port.uart) port.uart->FinishLine();
  }
}

}  // namespace pc
