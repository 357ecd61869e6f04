/*
 * Routes port accesses to device models. Map asks a device for its access functions for each port
 * below 400h and keeps them in a table that starts out filled with the floating bus; ranges
 * reaching higher also go on a list that InAbove and OutAbove search.
 */
#include "pc/hardware/io_bus.h"

namespace pc {
namespace {

std::uint8_t ReadDevice(void* device, std::uint16_t port) {
  return static_cast<IoDevice*>(device)->Read(port);
}

void WriteDevice(void* device, std::uint16_t port, std::uint8_t value) {
  static_cast<IoDevice*>(device)->Write(port, value);
}

std::uint8_t ReadFloatingBus(void*, std::uint16_t) {
  return 0xFF;
}

void WriteFloatingBus(void*, std::uint16_t, std::uint8_t) {}

}  // namespace

PortAccess IoDevice::AccessFor(std::uint16_t) {
  return {&ReadDevice, &WriteDevice};
}

IoBus::IoBus() {
  table_.fill({{&ReadFloatingBus, &WriteFloatingBus}, nullptr});
}

void IoBus::Map(std::uint16_t first, std::uint16_t count, IoDevice& device) {
  // Counting in 32 bits lets a range end at FFFFh without the counter wrapping to 0.
  for (std::uint32_t port = first; port < std::uint32_t{first} + count; ++port) {
    if (port < kTablePorts) {
      table_[port] = {device.AccessFor(static_cast<std::uint16_t>(port)),
                      static_cast<void*>(static_cast<IoDevice*>(&device))};
    }
  }
  if (std::uint32_t{first} + count > kTablePorts) above_.push_back({first, count, &device});
}

IoDevice* IoBus::FindAbove(std::uint16_t port) const {
  for (auto it = above_.rbegin(); it != above_.rend(); ++it) {
    // A port below the range wraps to a large difference, so one comparison checks both ends.
    if (static_cast<std::uint16_t>(port - it->first) < it->count) return it->device;
  }
  return nullptr;
}

std::uint8_t IoBus::InAbove(std::uint16_t port) {
  IoDevice* device = FindAbove(port);
  return device ? device->Read(port) : 0xFF;
}

void IoBus::OutAbove(std::uint16_t port, std::uint8_t value) {
  if (IoDevice* device = FindAbove(port)) device->Write(port, value);
}

}  // namespace pc
