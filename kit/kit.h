// The door kit's state: one Kit for the whole run, owning the two records, the capture file,
// the kit cursor and every flag the kit's operations share.
//
// The operations are plain procedures taking the Kit, one header per concern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/records.h"
#include "platform/platform.h"
#include "screen/direct_video.h"
#include "serial/port_record.h"
#include "serial/serial_driver.h"

namespace kit {

// The local screen's fixed shape, and the longest string the kit keeps.
inline constexpr int kScreenColumns = 80;
inline constexpr int kStatusBarRows = 2;  // rows 1 and 2 while the status bar is shown
inline constexpr std::size_t kStringLimit = 255;

enum class AnsiState : std::uint8_t { kNormal, kAfterEscape, kInSequence };

struct Kit {
  Kit(platform::Platform& platform, screen::DirectVideo& videoWriter,
      serial::SerialDriver& serialDriver)
      : pc(platform), video(videoWriter), serial(serialDriver) {}
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  platform::Platform& pc;
  screen::DirectVideo& video;
  serial::SerialDriver& serial;

  // Records from the BBS.
  NodeConfig config;
  DropRecord drop;

  // Start-up.
  std::uint8_t nodeNumber = 0;
  std::string bbsDir;             // ends in "\"
  std::string emulation = "ASC";  // "ANS" or "ASC"
  // The caller's port; nil in local mode and while the port is closed.
  serial::PortRecord* portHandle = nullptr;
  std::uint8_t portIndex = 0;
  std::uint16_t openStatus = 0;
  platform::FileHandle captureFile;
  int screenRows = 25;

  // Kit cursor: absolute, 1-based.
  int kitColumn = 1;
  int kitRow = 1;

  // Time accounting: tick stamps.
  std::int32_t startTicks = 0;
  std::int32_t lastKeyTicks = 0;
  std::int32_t lastRefreshTicks = 0;
  bool twoMinuteWarned = false;

  // Colour-code writer. lastBackground starts as no character at all (-1).
  int lastBackground = -1;
  std::uint8_t visibleCount = 0;

  // Local ANSI interpreter.
  AnsiState ansiState = AnsiState::kNormal;
  std::string ansiParams;
  std::uint8_t savedColumn = 0;
  std::uint8_t savedRow = 0;

  // Input poll. The cursor-key flags report a cursor key from either side to the poll's caller;
  // all six and sysopKeyHandled are cleared at the start of every poll.
  bool keyUp = false;
  bool keyDown = false;
  bool keyLeft = false;
  bool keyRight = false;
  bool keyHome = false;
  bool keyEnd = false;
  bool sysopKeyHandled = false;  // F1, a local ESC in a chat, or a macro key: ends a pause
  bool keyFromLocal = false;     // the last key read came from the local keyboard
  bool chatActive = false;
};

}  // namespace kit
