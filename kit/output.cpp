#include "kit/output.h"

#include <algorithm>

#include "kit/ansi_local.h"
#include "platform/bios.h"

namespace kit {
namespace {

using platform::Registers;

constexpr char kLineEnd[] = "\r\n";
constexpr char kEraseOne[] = "\b \b";
constexpr char kBackspace = '\b';
constexpr std::uint16_t kFullRingWaitTicks = 100;

// Cursor shapes in scan lines; bit 5 of the start line hides the cursor.
constexpr std::uint8_t kHiddenStartLine = 0x20;
constexpr std::uint8_t kHiddenEndLine = 0x00;
constexpr std::uint8_t kUnderlineStartLine = 0x06;
constexpr std::uint8_t kUnderlineEndLine = 0x07;
constexpr std::uint8_t kDisplayPage = 0;

void SetCursorType(Kit& kit, std::uint8_t startLine, std::uint8_t endLine) {
  Registers regs;
  regs.ax = Registers::Pair(platform::video_service::kSetCursorType, 0);
  regs.cx = Registers::Pair(startLine, endLine);
  kit.pc.bios.Video(regs);
}

// One character stored at the kit cursor, or the cursor moved for CR and BS.
void DrawAtKitCursor(Kit& kit, char c) {
  const std::uint8_t attribute = kit.pc.console.Attribute();
  switch (c) {
    case '\n':
      break;
    case '\r':
      ++kit.kitRow;
      kit.kitColumn = 1;
      break;
    case '\b':
      kit.kitColumn = std::max(1, kit.kitColumn - 1);
      kit.video.VideoWrite(" ", kit.kitRow, kit.kitColumn, attribute);
      break;
    default:
      kit.video.VideoWrite(std::string_view(&c, 1), kit.kitRow, kit.kitColumn, attribute);
      ++kit.kitColumn;
      break;
  }
}

// The console's line end goes where the console cursor stands, not the kit cursor: on the
// window's last row it scrolls the window, elsewhere it only moves the console cursor down.
void KeepKitCursorOnScreen(Kit& kit) {
  if (kit.kitColumn >= kScreenColumns + 1) {
    kit.kitColumn = 1;
    ++kit.kitRow;
    kit.pc.console.Write(kLineEnd);
  }
  if (kit.kitRow >= kit.screenRows + 1) {
    --kit.kitRow;
    kit.kitColumn = 1;
    kit.pc.console.Write(kLineEnd);
  }
}

}  // namespace

std::string WithLineEnd(std::string_view s) {
  std::string line(s);
  line += kLineEnd;
  if (line.size() > kStringLimit) line.resize(kStringLimit);
  return line;
}

void KitCursorHome(Kit& kit) {
  kit.kitColumn = 1;
  kit.kitRow = kit.drop.statusBarOn() ? kStatusBarRows + 1 : 1;
}

void SendRemote(Kit& kit, std::string_view s) {
  // The free test is made for each character, before its one or three bytes. A BS waits for
  // room for all three of its BS SP BS, so the caller never gets half of one. The ring only
  // empties meanwhile (its handler sends), so the room last counted less what was put in since
  // is room for certain, and the driver is asked again only once that is not enough.
  if (!kit.drop.localMode() && kit.portHandle != nullptr) {
    serial::SerialDriver& serial = kit.serial;
    serial::PortRecord& port = *kit.portHandle;
    std::size_t free = 0;
    for (const char c : s) {
      const std::size_t needed = c == kBackspace ? std::string_view(kEraseOne).size() : 1;
      if (free < needed) free = serial.OutputFree(port);
      if (free < needed) {
        serial.DrainOutput(port, kFullRingWaitTicks);
        free = serial.OutputFree(port);
      }
      free -= std::min(free, needed);
      if (c == kBackspace) {
        for (const char e : std::string_view(kEraseOne)) {
          serial.PutChar(port, static_cast<std::uint8_t>(e));
        }
      } else {
        serial.PutChar(port, static_cast<std::uint8_t>(c));
      }
    }
  }
  if (kit.drop.captureOn()) {
    const platform::DosError error = kit.pc.files.WriteText(kit.captureFile, s);
    if (error != platform::kDosOk) kit.pc.process.IoErrorStop(error);
  }
}

void WriteBoth(Kit& kit, std::string_view s) {
  SendRemote(kit, s);
  for (const char c : s) AnsiLocalChar(kit, c);
  platform::Console& console = kit.pc.console;
  kit.kitColumn = console.Column();
  kit.kitRow = console.Row() + (kit.drop.statusBarOn() ? kStatusBarRows : 0);
}

void WriteBothLine(Kit& kit, std::string_view s) {
  WriteBoth(kit, WithLineEnd(s));
}

void WriteDirect(Kit& kit, std::string_view s) {
  SendRemote(kit, s);
  for (const char c : s) {
    DrawAtKitCursor(kit, c);
    KeepKitCursorOnScreen(kit);
  }
}

void EraseChars(Kit& kit, std::uint8_t n) {
  for (int i = 0; i < n; ++i) {
    kit.pc.console.Write(kEraseOne);
    SendRemote(kit, kEraseOne);
  }
  kit.kitColumn = kit.pc.console.Column();
}

void CursorHide(Kit& kit) {
  SetCursorType(kit, kHiddenStartLine, kHiddenEndLine);
}

void CursorShow(Kit& kit) {
  SetCursorType(kit, kUnderlineStartLine, kUnderlineEndLine);
}

void SetHardwareCursor(Kit& kit, int column, int row) {
  Registers regs;
  regs.ax = Registers::Pair(platform::video_service::kSetCursorPosition, 0);
  regs.bx = Registers::Pair(kDisplayPage, 0);
  regs.dx =
      Registers::Pair(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
  kit.pc.bios.Video(regs);
}

}  // namespace kit
