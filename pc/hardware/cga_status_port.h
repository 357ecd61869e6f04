// The CGA status register at 3DAh: retrace bits of a beam that moves on with every read.
//
// The beam advances one step per read, so a program that polls for a retrace always sees one
// within a line's worth of reads, in tests as in real runs.
#pragma once

#include <cstdint>

#include "pc/hardware/io_bus.h"

namespace pc {

class CgaStatusPort final : public IoDevice {
 public:
  static constexpr std::uint16_t kPort = 0x3DA;
  static constexpr std::uint8_t kDisplayInactive = 0x01;  // horizontal or vertical retrace
  static constexpr std::uint8_t kVerticalRetrace = 0x08;

  // Steps of the beam: reads per scan line, of which the last ones are the horizontal
  // retrace; lines per frame, of which the last ones are the vertical retrace.
  static constexpr int kStepsPerLine = 16;
  static constexpr int kDrawingSteps = 12;
  static constexpr int kLinesPerFrame = 262;
  static constexpr int kVisibleLines = 200;

  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t, std::uint8_t) override {}

  std::uint64_t ReadCount() const { return step_; }

 private:
  std::uint64_t step_ = 0;
};

}  // namespace pc
