// What the display hardware and the video BIOS hold about the text screen: adapter, mode, rows,
// hardware cursor; and where the console's text window starts. The main line changes it; the
// front ends read it from their threads.
#pragma once

#include <atomic>
#include <cstdint>

namespace pc {

enum class VideoAdapter : std::uint8_t { kMda, kCga, kEga, kMcga, kVga };

struct VideoState {
  VideoAdapter adapter = VideoAdapter::kVga;
  int rows = 25;
  static constexpr int kColumns = 80;

  // Video mode 7 on a monochrome adapter, 3 otherwise.
  std::uint8_t Mode() const { return adapter == VideoAdapter::kMda ? 7 : 3; }
  // Linear address of display page 0.
  std::uint32_t PageBase() const { return Mode() == 7 ? 0xB0000 : 0xB8000; }

  // Hardware cursor of page 0, 0-based.
  std::atomic<int> cursorRow{0};
  std::atomic<int> cursorColumn{0};
  // Cursor shape in scan lines; bit 5 of the start line hides it.
  std::atomic<std::uint8_t> cursorStart{6};
  std::atomic<std::uint8_t> cursorEnd{7};

  bool CursorVisible() const { return (cursorStart.load() & 0x20) == 0; }

  // The 0-based row where the console's text window begins. The rows above it (the status bar)
  // never scroll, so a front end smaller than the screen keeps them in view at its top.
  std::atomic<int> windowTop{0};
};

}  // namespace pc
