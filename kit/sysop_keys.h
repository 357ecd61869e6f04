// The sysop's function keys: what the poll does with the scan code of an extended local key.
#pragma once

#include <cstdint>

#include "kit/kit.h"

namespace kit {

// Scan codes the kit acts on.
namespace scan_code {
inline constexpr std::uint8_t kAltQ = 0x10;
inline constexpr std::uint8_t kAltA = 0x1E;
inline constexpr std::uint8_t kAltS = 0x1F;
inline constexpr std::uint8_t kAltF = 0x21;
inline constexpr std::uint8_t kAltH = 0x23;
inline constexpr std::uint8_t kAltX = 0x2D;
inline constexpr std::uint8_t kAltC = 0x2E;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPageUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPageDown = 0x51;
inline constexpr std::uint8_t kShiftF1 = 0x54;  // Shift-F1 .. Shift-F10: macros 1 .. 10
inline constexpr std::uint8_t kCtrlF1 = 0x5E;   // Ctrl-F1 .. Ctrl-F10: macros 11 .. 20
inline constexpr std::uint8_t kCtrlF10 = 0x67;
}  // namespace scan_code

// Acts on one scan code; codes not in the table are ignored. Alt-H and Alt-X end the program.
void SysopKey(Kit& kit, std::uint8_t scanCode);

// Alt-Q: capture on (the capture file opened for appending, or made) or off (closed).
void ToggleCapture(Kit& kit);
// F10: the status bar hidden or shown, the cursor kept on its screen row where it can be.
void ToggleStatusBar(Kit& kit);

}  // namespace kit
