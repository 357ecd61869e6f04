// Direct writes of characters and attributes into text video memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace screen {

enum AdapterKind : std::uint8_t {
  kAdapterMda = 0,
  kAdapterCga = 1,
  kAdapterEga = 2,
  kAdapterMcga = 3,
  kAdapterVga = 4
};

class DirectVideo {
 public:
  explicit DirectVideo(platform::Platform& pc) : pc_(pc) {}

  // Run once at program start: picks the text segment and whether to avoid CGA snow.
  void DetectVideo();
  // Identifies the adapter with BIOS video calls.
  AdapterKind AdapterType();
  // Stores the characters of s with one attribute from (row, column) on, 1-based, without
  // moving the cursor; past column 80 the text runs on into the next row.
  void VideoWrite(std::string_view s, int row, int column, std::uint8_t attribute);

  std::uint16_t videoSegment() const { return videoSegment_; }
  bool snowCheck() const { return snowCheck_; }

 private:
  platform::Platform& pc_;
  std::uint16_t videoSegment_ = platform::kColourTextSegment;
  bool snowCheck_ = false;
};

}  // namespace screen
