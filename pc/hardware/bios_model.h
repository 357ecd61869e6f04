// The BIOS's INT 10h video services and INT 15h system configuration, answering as the
// configured display adapter and a PC/AT would.
#pragma once

#include "pc/hardware/memory_map.h"
#include "pc/hardware/video_state.h"
#include "platform/bios.h"

namespace pc {

class BiosModel final : public platform::Bios {
 public:
  BiosModel(VideoState& video, MemoryMap& memory);

  void Video(platform::Registers& regs) override;
  void System(platform::Registers& regs) override;

 private:
  void UpdateDataArea();

  VideoState& video_;
  MemoryMap& memory_;
};

}  // namespace pc
