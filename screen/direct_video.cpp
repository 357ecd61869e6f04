#include "screen/direct_video.h"

#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/port_io.h"

namespace screen {
namespace {

using platform::Registers;

constexpr std::uint8_t kMonochromeMode = 7;

// Adapter identification calls of INT 10h and their answers.
constexpr std::uint16_t kVideoStateSizeCall = 0x1C00;  // CX = which states; VGA answers AL = 1Ch
constexpr std::uint8_t kVideoStateSupported = 0x1C;
constexpr std::uint16_t kAlternateSelectCall = 0x1200;  // AH = 12h, BL = subservice
constexpr std::uint8_t kAddressingControl = 0x32;       // MCGA and VGA answer AL = 12h
constexpr std::uint8_t kAlternateSelectSupported = 0x12;
constexpr std::uint8_t kEgaInformation = 0x10;  // BH = monitor, BL = memory, CX = switches
constexpr std::uint16_t kAllBits = 0xFFFF;
constexpr std::uint8_t kNoAnswer = 0xFF;
constexpr std::uint8_t kColourMonitor = 0;
constexpr std::uint8_t kMonochromeMonitor = 1;

// The CGA status register.
constexpr std::uint16_t kCgaStatusPort = 0x3DA;
constexpr std::uint8_t kDisplayInactive = 0x01;  // a horizontal (or vertical) retrace
constexpr std::uint8_t kVerticalRetrace = 0x08;

constexpr int kColumns = 80;
constexpr int kCellBytes = 2;

std::uint8_t VideoMode(platform::Bios& bios) {
  Registers regs;
  regs.ax = Registers::Pair(platform::video_service::kGetVideoMode, 0);
  bios.Video(regs);
  return Registers::Low(regs.ax);
}

// Waits for the start of a horizontal retrace, or finds a vertical one under way. A horizontal
// retrace already running when we look is passed over: it may end before the store.
void WaitForRetrace(platform::PortIo& ports) {
  for (;;) {
    const std::uint8_t status = ports.In(kCgaStatusPort);
    if (status & kVerticalRetrace) return;
    if (status & kDisplayInactive) continue;
    while ((ports.In(kCgaStatusPort) & kDisplayInactive) == 0) {
    }
    return;
  }
}

}  // namespace

void DirectVideo::DetectVideo() {
  videoSegment_ = VideoMode(pc_.bios) == kMonochromeMode ? platform::kMonoTextSegment
                                                         : platform::kColourTextSegment;
  snowCheck_ = AdapterType() == kAdapterCga;
}

AdapterKind DirectVideo::AdapterType() {
  platform::Bios& bios = pc_.bios;
  const bool monochrome = VideoMode(bios) == kMonochromeMode;

  Registers state;
  state.ax = kVideoStateSizeCall;
  state.cx = kAllBits;
  bios.Video(state);
  if (Registers::Low(state.ax) == kVideoStateSupported) return kAdapterVga;

  Registers addressing;
  addressing.ax = kAlternateSelectCall;
  addressing.bx = Registers::Pair(0, kAddressingControl);
  bios.Video(addressing);
  if (Registers::Low(addressing.ax) == kAlternateSelectSupported) return kAdapterMcga;

  // An EGA BIOS fills BH and CX; without one they come back as they went in.
  Registers ega;
  ega.ax = kAlternateSelectCall;
  ega.bx = Registers::Pair(kNoAnswer, kEgaInformation);
  ega.cx = kAllBits;
  bios.Video(ega);
  const std::uint8_t monitor = Registers::High(ega.bx);
  if (ega.cx != kAllBits) {
    if (monitor == kMonochromeMonitor && monochrome) return kAdapterEga;
    if (monitor == kColourMonitor && !monochrome) return kAdapterEga;
  }
  return monochrome ? kAdapterMda : kAdapterCga;
}

void DirectVideo::VideoWrite(std::string_view s, int row, int column, std::uint8_t attribute) {
  // Offsets wrap within the segment, as 16-bit address arithmetic does.
  auto offset =
      static_cast<std::uint16_t>((row - 1) * kColumns * kCellBytes + (column - 1) * kCellBytes);
  for (const char c : s) {
    const std::uint16_t cell = Registers::Pair(attribute, static_cast<std::uint8_t>(c));
    if (snowCheck_) WaitForRetrace(pc_.ports);
    pc_.memory.Write16(videoSegment_, offset, cell);
    offset = static_cast<std::uint16_t>(offset + kCellBytes);
  }
}

}  // namespace screen
