#include "pc/hardware/cga_status_port.h"

namespace pc {

std::uint8_t CgaStatusPort::Read(std::uint16_t) {
  const std::uint64_t step = step_++;
  const auto line = static_cast<int>(step / kStepsPerLine % kLinesPerFrame);
  const auto inLine = static_cast<int>(step % kStepsPerLine);
  std::uint8_t value = 0;
  if (line >= kVisibleLines) value |= kVerticalRetrace | kDisplayInactive;
  if (inLine >= kDrawingSteps) value |= kDisplayInactive;
  return value;
}

}  // namespace pc
