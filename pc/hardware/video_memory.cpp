#include "pc/hardware/video_memory.h"

namespace pc {

// After the BIOS has set a text mode every cell is a blank in light grey on black.
VideoMemory::VideoMemory() {
  for (std::uint32_t i = 0; i < kSize; i += 2) {
    bytes_[i] = 0x20;
    bytes_[i + 1] = 0x07;
  }
}

}  // namespace pc
