#include "pc/hardware/io_bus.h"

namespace pc {

void IoBus::Map(std::uint16_t first, std::uint16_t count, IoDevice& device) {
  ranges_.push_back({first, count, &device});
}

IoDevice* IoBus::Find(std::uint16_t port) {
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    if (static_cast<std::uint16_t>(port - it->first) < it->count) return it->device;
  }
  return nullptr;
}

std::uint8_t IoBus::In(std::uint16_t port) {
  IoDevice* device = Find(port);
  return device ? device->Read(port) : 0xFF;
}

void IoBus::Out(std::uint16_t port, std::uint8_t value) {
  if (IoDevice* device = Find(port)) device->Write(port, value);
}

}  // namespace pc
