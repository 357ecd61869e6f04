// The value of a PC_COMn variable on any text.
//
// Beyond not crashing: a refusal says why and leaves the configuration as it was; an accepted
// value is one the machine can build: an IRQ of the two 8259s (0..15), a base address that is
// nonzero and leaves room for the UART's eight ports, a host and a TCP port to connect to from 1
// to 65535 (a listener's may be 0, any free one), a descriptor that is not negative and a device
// path that is not empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/lines/com_port_config.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;
using pc::LineKind;

constexpr unsigned kHighestIrq = 15;
constexpr unsigned kHighestBase = 0xFFFF - 7;

// A configuration no parse would give, to see that a refusal leaves it alone.
pc::ComPortConfig Marked() {
  pc::ComPortConfig config;
  config.kind = LineKind::kSupplied;
  config.host = "untouched";
  config.fd = -7;
  return config;
}

void CheckAccepted(const pc::ComPortConfig& config) {
  Require(config.kind != LineKind::kSupplied, "the memory line never comes from the environment");
  if (config.irq) Require(*config.irq <= kHighestIrq, "an IRQ of the two 8259s");
  if (config.base) {
    Require(*config.base != 0, "a base address is nonzero");
    Require(*config.base <= kHighestBase, "the UART's eight ports fit the I/O space");
  }
  switch (config.kind) {
    case LineKind::kTcp:
      Require(config.port >= 1, "a TCP port to connect to from 1 to 65535");
      Require(!config.host.empty(), "a TCP line has a host");
      break;
    case LineKind::kTcpListen:
      Require(!config.host.empty(), "a TCP line has a host");
      break;
    case LineKind::kFd:
      Require(config.fd >= 0, "a descriptor is not negative");
      break;
    case LineKind::kTty:
      Require(!config.path.empty(), "a device has a path");
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pc::ComPortConfig config = Marked();
  const pc::Result<void> parsed = pc::ParseComPort(text, config);
  if (!parsed) {
    Require(!parsed.error().message.empty(), "a refusal says why");
    const pc::ComPortConfig marked = Marked();
    Require(config.kind == marked.kind && config.host == marked.host && config.fd == marked.fd,
            "a refusal leaves the configuration as it was");
    return 0;
  }
  CheckAccepted(config);
  return 0;
}
