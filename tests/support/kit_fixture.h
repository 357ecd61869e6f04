// A fresh emulated PC (headless, manual clock) with the local screen detected, the serial driver
// started and a Kit on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/door_run.h"
#include "kit/kit.h"
#include "pc/machine.h"
#include "screen/direct_video.h"
#include "serial/serial_driver.h"
#include "tests/support/memory_line.h"

namespace testing_support {

struct KitOnMachine {
  explicit KitOnMachine(pc::MachineConfig config = {})
      : machine(WithManualClock(std::move(config)), pc::SupplyMemoryLines()) {
    kit::StartUnderTheKit(video, serial);
  }

  static pc::MachineConfig WithManualClock(pc::MachineConfig config) {
    if (!config.manualClockStart) config.manualClockStart = 1000;
    config.console = pc::ConsoleKind::kHeadless;
    return config;
  }

  platform::Platform& pc() { return machine.Platform(); }
  pc::ManualClock& clock() { return *machine.Manual(); }
  // One screen row (1-based) as UTF-8 text.
  std::string ScreenRow(int row) {
    std::string all = machine.ScreenText();
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = all.find('\n', start) + 1;
    return all.substr(start, all.find('\n', start) - start);
  }
  // The cell at (row, column), 1-based: character and attribute.
  std::uint8_t CharAt(int row, int column) {
    return machine.Platform().memory.Read8(video.videoSegment(), CellOffset(row, column));
  }
  std::uint8_t AttrAt(int row, int column) {
    return machine.Platform().memory.Read8(video.videoSegment(), CellOffset(row, column) + 1);
  }
  static std::uint16_t CellOffset(int row, int column) {
    return static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2);
  }

  pc::Machine machine;
  screen::DirectVideo video{machine.Platform()};
  serial::SerialDriver serial{machine.Platform()};
  kit::Kit kit{machine.Platform(), video, serial};
};

}  // namespace testing_support
