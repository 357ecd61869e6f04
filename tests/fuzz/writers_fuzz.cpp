// The kit's writers on any text: the colour-code writer (drawing by direct video writes at the
// kit cursor) and WriteBoth (through the local ANSI interpreter and the console), called in
// turn on a fresh emulated PC in local mode.
//
// The input: one byte of settings (bit 0 emulation "ANS", bit 1 status bar shown, bit 2
// localIgnoreColour, bits 3-4 the screen's rows), then calls, each a byte naming the writer,
// a length byte and that many bytes of text.
//
// Beyond not crashing: after every call the kit cursor is on the screen and below the status
// bar (columns 1 to 80, rows from the window's top to screenRows), the console cursor is
// inside the window, and the window is the one the kit set.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/colour_writer.h"
#include "kit/kit.h"
#include "kit/output.h"
#include "kit/time.h"
#include "pc/hardware/keyboard_buffer.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/kit_fixture.h"

namespace {

using fuzz::Require;

constexpr std::uint8_t kAnsiEmulation = 0x01;
constexpr std::uint8_t kStatusBar = 0x02;
constexpr std::uint8_t kIgnoreColour = 0x04;
constexpr int kRowsShift = 3;
constexpr std::array<int, 4> kRowChoices = {25, 43, 50, 25};
constexpr std::uint8_t kEnterScanCode = 0x1C;
constexpr std::int32_t kTimeLeft = 3600;  // the pauses' polls must not find the time used up

enum class Writer : std::uint8_t { kColour, kColourLine, kBoth, kBothLine };
constexpr int kWriterCount = 4;

void Write(kit::Kit& kit, Writer writer, std::string_view text) {
  switch (writer) {
    case Writer::kColour:
      kit::WriteColour(kit, text);
      break;
    case Writer::kColourLine:
      kit::WriteColourLine(kit, text);
      break;
    case Writer::kBoth:
      kit::WriteBoth(kit, text);
      break;
    case Writer::kBothLine:
      kit::WriteBothLine(kit, text);
      break;
  }
}

// The console as the kit's start-up leaves it: the window below the status bar when it is
// shown, the kit cursor at its home.
void StartLikeTheKit(testing_support::KitOnMachine& m, std::uint8_t settings) {
  kit::Kit& kit = m.kit;
  platform::Console& console = kit.pc.console;
  const bool bar = (settings & kStatusBar) != 0;
  kit.emulation = (settings & kAnsiEmulation) != 0 ? "ANS" : "ASC";
  kit.drop.setLocalMode(true);
  kit.drop.setStatusBarOn(bar);
  kit.config.setLocalIgnoreColour((settings & kIgnoreColour) != 0);
  kit.screenRows = console.WindowBottom();
  console.SetWindow(1, bar ? kit::kStatusBarRows + 1 : 1, kit::kScreenColumns, kit.screenRows);
  kit::KitCursorHome(kit);
  kit.drop.setTimeLeft(kTimeLeft);
  kit.startTicks = kit.lastKeyTicks = kit.lastRefreshTicks = kit::TakeStamp(kit);
}

// A ^A waits at the pause prompt for a key: an Enter in the keyboard buffer for each pause lets
// the text go on. The buffer holds 15 keys, so pauses beyond the 15th of one call are written
// as plain dots.
std::string KeysForThePauses(testing_support::KitOnMachine& m, std::string_view text) {
  pc::KeyboardBuffer& keyboard = m.machine.Keyboard();
  while (keyboard.Pop()) {
  }
  std::string written(text);
  std::size_t pauses = 0;
  for (char& c : written) {
    if (c != '\x01') continue;
    if (++pauses > pc::KeyboardBuffer::kCapacity) {
      c = '.';
    } else {
      keyboard.Push({'\r', kEnterScanCode});
    }
  }
  return written;
}

void CheckCursors(kit::Kit& kit, int windowTop) {
  platform::Console& console = kit.pc.console;
  Require(kit.kitColumn >= 1 && kit.kitColumn <= kit::kScreenColumns, "kit column on screen");
  Require(kit.kitRow >= windowTop && kit.kitRow <= kit.screenRows, "kit row in the window");
  Require(console.WindowLeft() == 1 && console.WindowTop() == windowTop &&
              console.WindowRight() == kit::kScreenColumns &&
              console.WindowBottom() == kit.screenRows,
          "the window stays as the kit set it");
  const int width = console.WindowRight() - console.WindowLeft() + 1;
  const int height = console.WindowBottom() - console.WindowTop() + 1;
  Require(console.Column() >= 1 && console.Column() <= width, "console column in the window");
  Require(console.Row() >= 1 && console.Row() <= height, "console row in the window");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t settings = data[0];
  pc::MachineConfig config;
  config.rows = kRowChoices[(settings >> kRowsShift) % kRowChoices.size()];
  testing_support::KitOnMachine m(config);
  StartLikeTheKit(m, settings);
  const int windowTop = m.kit.pc.console.WindowTop();
  CheckCursors(m.kit, windowTop);

  std::size_t at = 1;
  while (at + 2 <= size) {
    const auto writer = static_cast<Writer>(data[at] % kWriterCount);
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    at += 2;
    const std::string text =
        KeysForThePauses(m, std::string_view(reinterpret_cast<const char*>(data + at), length));
    Write(m.kit, writer, text);
    at += length;
    CheckCursors(m.kit, windowTop);
  }
  return 0;
}
