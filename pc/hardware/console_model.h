// The local console: a text window drawn into video memory at the hardware cursor, and the
// keyboard read from the BIOS buffer.
#pragma once

#include <functional>
#include <optional>

#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/video_memory.h"
#include "pc/hardware/video_state.h"
#include "platform/console.h"

namespace pc {

class ConsoleModel final : public platform::Console {
 public:
  struct Hooks {
    std::function<void()> beep;          // BEL
    std::function<void()> checkSignals;  // may end the program
    std::function<void()> halt;  // waits for the next interrupt, as ReadKey's BIOS call does
  };

  ConsoleModel(VideoMemory& memory, VideoState& video, KeyboardBuffer& keyboard, Hooks hooks);

  void SetWindow(int left, int top, int right, int bottom) override;
  int WindowLeft() override { return left_; }
  int WindowTop() override { return top_; }
  int WindowRight() override { return right_; }
  int WindowBottom() override { return bottom_; }

  void GotoXY(int column, int row) override;
  int Column() override;
  int Row() override;

  void Clear() override;
  void ClearLine() override;

  std::uint8_t Attribute() override { return attribute_; }
  void SetAttribute(std::uint8_t attribute) override { attribute_ = attribute; }
  void SetForeground(std::uint8_t colour) override;
  void SetBackground(std::uint8_t colour) override;
  void HighIntensity() override { attribute_ |= 0x08; }
  void LowIntensity() override { attribute_ &= 0xF7; }
  void NormalAttribute() override { attribute_ = normalAttribute_; }

  void Write(std::string_view text) override;
  void WriteLine(std::string_view text) override;

  bool KeyReady() override;
  char ReadKey() override;

 private:
  void Put(char c);
  void NewLine();
  void ScrollUp();
  void BlankRow(int row, int fromColumn);  // absolute, 1-based
  void StoreCell(int row, int column, std::uint8_t character);
  std::uint32_t CellAddress(int row, int column) const;  // absolute, 1-based
  void SetCursor(int column, int row);                   // absolute, 1-based
  bool OnScreen(int column, int row) const {
    return column >= 1 && column <= VideoState::kColumns && row >= 1 && row <= video_.rows;
  }

  VideoMemory& memory_;
  VideoState& video_;
  KeyboardBuffer& keyboard_;
  Hooks hooks_;

  int left_ = 1, top_ = 1, right_ = VideoState::kColumns, bottom_;
  std::uint8_t attribute_;
  std::uint8_t normalAttribute_;
  std::optional<std::uint8_t> pendingScanCode_;
};

}  // namespace pc
