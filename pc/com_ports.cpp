#include "pc/com_ports.h"

#include "pc/lines/line_factory.h"

namespace pc {

std::optional<std::string> ComPorts::Open(const std::array<ComPortConfig, kCount>& config,
                                          IoBus& bus, PicModel& pic, TickClock& clock) {
  for (std::size_t i = 0; i < kCount; ++i) {
    const ComPortConfig& com = config[i];
    if (com.kind == LineKind::kNone) continue;
    Port& port = ports_[i];
    if (com.kind == LineKind::kMemory) {
      auto memory = std::make_unique<MemoryLine>();
      port.memory = memory.get();
      port.line = std::move(memory);
    } else {
      std::string error;
      port.line = OpenSerialLine(com, error);
      if (!port.line) {
        return "COM" + std::to_string(i + 1) + ": " + (error.empty() ? "cannot open" : error);
      }
    }
    UartModel::Wiring wiring;
    wiring.variant = com.uart;
    wiring.base = com.base.value_or(kStandardComPorts[i].base);
    wiring.irq = com.irq.value_or(kStandardComPorts[i].irq);
    wiring.pace = com.pace;
    port.uart = std::make_unique<UartModel>(wiring, *port.line, clock, &pic);
    bus.Map(wiring.base, uart::kRegisterCount, *port.uart);
  }
  return std::nullopt;
}

bool ComPorts::Any() const {
  for (const Port& port : ports_) {
    if (port.uart) return true;
  }
  return false;
}

std::uint64_t ComPorts::ReceivedTotal() {
  std::uint64_t total = 0;
  for (Port& port : ports_) {
    if (port.uart) total += port.uart->ReceivedCount();
  }
  return total;
}

bool ComPorts::ServiceAll() {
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
    if (event && (!next || *event < *next)) next = event;
  }
  return next;
}

std::vector<int> ComPorts::EventDescriptors() const {
  std::vector<int> descriptors;
  for (const Port& port : ports_) {
    if (port.line && port.line->EventDescriptor() >= 0) {
      descriptors.push_back(port.line->EventDescriptor());
    }
  }
  return descriptors;
}

void ComPorts::FinishAll() {
  if (finished_) return;
  finished_ = true;
  for (Port& port : ports_) {
    if (port.uart) port.uart->FinishLine();
  }
}

}  // namespace pc
