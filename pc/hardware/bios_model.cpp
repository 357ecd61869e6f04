/*
 * Answers the program's video and system BIOS calls by reading and changing a set of registers.
 * Video picks the service by the high half of AX and works on the shared VideoState, then
 * UpdateDataArea copies that state to the BIOS data area, for programs that read memory instead of
 * calling. System knows one function and refuses the others.
 */
#include "pc/hardware/bios_model.h"

#include "chips/pc_bios.h"

namespace pc {
namespace {

using platform::Registers;

constexpr std::uint16_t kVideoModeOffset = 0x49;   // byte
constexpr std::uint16_t kColumnsOffset = 0x4A;     // word
// Column first, then row, so that read as one little-endian word the row is in the high byte, as
// in DX.
constexpr std::uint16_t kCursorOffset = 0x50;      // page 0: column, row
constexpr std::uint16_t kCursorTypeOffset = 0x60;  // end line, start line
constexpr std::uint16_t kRowsOffset = 0x84;        // rows - 1 (EGA and later)

bool HasVgaBios(VideoAdapter a) {
  return a == VideoAdapter::kVga;
}
bool HasMcgaBios(VideoAdapter a) {
  return a == VideoAdapter::kVga || a == VideoAdapter::kMcga;
}
bool HasEgaBios(VideoAdapter a) {
  return a == VideoAdapter::kVga || a == VideoAdapter::kEga;
}

}  // namespace

// Fills the data area at once, so it is valid before the first video call.
BiosModel::BiosModel(VideoState& video, MemoryMap& memory) : video_(video), memory_(memory) {
  UpdateDataArea();
}

// The copy goes one way: what a program writes to these bytes does not reach VideoState and is
// overwritten next time.
void BiosModel::UpdateDataArea() {
  const std::uint16_t bda = platform::kBiosDataSegment;
  memory_.Write8(bda, kVideoModeOffset, video_.Mode());
  memory_.Write16(bda, kColumnsOffset, VideoState::kColumns);
  memory_.Write8(bda, kCursorOffset, static_cast<std::uint8_t>(video_.cursorColumn.load()));
  memory_.Write8(bda, kCursorOffset + 1, static_cast<std::uint8_t>(video_.cursorRow.load()));
  memory_.Write8(bda, kCursorTypeOffset, video_.cursorEnd.load());
  memory_.Write8(bda, kCursorTypeOffset + 1, video_.cursorStart.load());
  // 25 rows are stored as 24.
  memory_.Write8(bda, kRowsOffset, static_cast<std::uint8_t>(video_.rows - 1));
}

void BiosModel::Video(Registers& regs) {
  const std::uint8_t service = Registers::High(regs.ax);
  const VideoAdapter adapter = video_.adapter;
  switch (service) {
    case platform::video_service::kSetCursorType:
      video_.cursorStart = Registers::High(regs.cx);
      video_.cursorEnd = Registers::Low(regs.cx);
      break;
    case platform::video_service::kSetCursorPosition:
      if (Registers::High(regs.bx) == 0) {  // only page 0 is shown
        video_.cursorRow = Registers::High(regs.dx);
        video_.cursorColumn = Registers::Low(regs.dx);
      }
      break;
    case 0x03:  // get cursor position and shape
      // Row 10, column 5 gives DX = 0x0A05.
      regs.dx = Registers::Pair(static_cast<std::uint8_t>(video_.cursorRow.load()),
                                static_cast<std::uint8_t>(video_.cursorColumn.load()));
      regs.cx = Registers::Pair(video_.cursorStart.load(), video_.cursorEnd.load());
      break;
    case platform::video_service::kGetVideoMode:
      regs.ax = Registers::Pair(VideoState::kColumns, video_.Mode());
      // BH reports page 0; BL is handed back untouched.
      regs.bx = Registers::Pair(0, Registers::Low(regs.bx));
      break;
    case 0x12:
      // BL selects the subfunction. An adapter without it leaves the registers alone, and the
      // unchanged value tells a program that the answer is no.
      if (Registers::Low(regs.bx) == 0x10 && HasEgaBios(adapter)) {
        // EGA information: colour monitor, 256 KiB, feature bits 0, switches 9.
        regs.bx = Registers::Pair(0, 3);
        regs.cx = 0x0009;
      } else if (Registers::Low(regs.bx) == 0x32 && HasMcgaBios(adapter)) {
        regs.ax = Registers::Pair(Registers::High(regs.ax), 0x12);  // supported
      }
      break;
    case 0x1A:  // display combination code
      if (Registers::Low(regs.ax) == 0 && HasMcgaBios(adapter)) {
        // AL repeating the service number marks the call as supported; BL then tells VGA (8) from
        // MCGA (0x0C).
        regs.ax = Registers::Pair(Registers::High(regs.ax), 0x1A);
        regs.bx = adapter == VideoAdapter::kVga ? 0x0008 : 0x000C;
      }
      break;
    case 0x1C:  // video state buffer size
      if (Registers::Low(regs.ax) == 0 && HasVgaBios(adapter)) {
        regs.ax = Registers::Pair(Registers::High(regs.ax), 0x1C);
        regs.bx = 0x000D;
      }
      break;
    default:
      break;  // a service this BIOS does not have changes nothing
  }
  UpdateDataArea();
}

void BiosModel::System(Registers& regs) {
  // The whole of AX is compared, not just its high half.
  if (regs.ax == chips::bios::kGetSystemConfiguration) {
    // Success returns ES:BX pointing at the configuration table, AH 0 and carry clear.
    regs.es = platform::kRomBiosSegment;
    regs.bx = MemoryMap::kConfigTableOffset;
    regs.ax = 0;
    regs.carry = false;
    return;
  }
  // AL is kept; a caller sees the refusal by the carry flag and 0x86 in AH.
  regs.ax = Registers::Pair(0x86, Registers::Low(regs.ax));  // function not supported
  regs.carry = true;
}

}  // namespace pc
