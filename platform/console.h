// The local text console and keyboard: a window on the screen, a cursor and an attribute.
//
// Coordinates are 1-based and window-relative unless said otherwise. The console cursor is the
// hardware cursor of display page 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The text attribute byte, of a cell in video memory and of the console: the foreground colour
// in bits 0-3 (bit 3 its high intensity), the background colour in bits 4-6, blink in bit 7.
namespace text_attribute {
inline constexpr std::uint8_t kForegroundBits = 0x0F;
inline constexpr std::uint8_t kColourBits = 0x07;  // a colour without its intensity
inline constexpr std::uint8_t kIntensityBit = 0x08;
inline constexpr std::uint8_t kBackgroundBits = 0x70;
inline constexpr int kBackgroundShift = 4;
inline constexpr std::uint8_t kBlinkBit = 0x80;
}  // namespace text_attribute

class Console {
 public:
  virtual ~Console() = default;

  // Ignored when left > right, top > bottom or an edge lies off the screen; otherwise sets the
  // window (absolute screen coordinates) and homes the cursor.
  virtual void SetWindow(int left, int top, int right, int bottom) = 0;
  // The window's edges, absolute.
  virtual int WindowLeft() = 0;
  virtual int WindowTop() = 0;
  virtual int WindowRight() = 0;
  virtual int WindowBottom() = 0;

  // A position outside the window is ignored.
  virtual void GotoXY(int column, int row) = 0;
  virtual int Column() = 0;
  virtual int Row() = 0;

  virtual void Clear() = 0;      // the window, in the current attribute; cursor to 1,1
  virtual void ClearLine() = 0;  // from the cursor to the window's right edge

  virtual std::uint8_t Attribute() = 0;
  virtual void SetAttribute(std::uint8_t attribute) = 0;
  // Above 15 sets the blink bit and keeps the low four bits.
  virtual void SetForeground(std::uint8_t colour) = 0;
  virtual void SetBackground(std::uint8_t colour) = 0;
  virtual void HighIntensity() = 0;
  virtual void LowIntensity() = 0;
  virtual void NormalAttribute() = 0;  // the attribute in force at program start

  // CR column 1, LF next row, BS one left (not past column 1), BEL a beep; anything else is
  // drawn and the cursor advances, wrapping; below the last row the window scrolls up.
  virtual void Write(std::string_view text) = 0;
  virtual void WriteLine(std::string_view text) = 0;  // text, then CR LF

  // True when a key, or the scan code of an extended key, is waiting.
  virtual bool KeyReady() = 0;
  // Waits for a key. An extended key reads as 0, then its scan code on the next call.
  virtual char ReadKey() = 0;
};

}  // namespace platform
