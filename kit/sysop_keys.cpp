/*
 * Carries out the sysop's function and Alt keys, given as scan codes. SysopKey sends macro keys
 * straight to the colour writer and passes the others through a switch that changes flags in the
 * shared Kit or its drop record, redrawing the bar only where it is shown. F1 can be nested: the
 * chat it starts polls for keys itself, and a second F1 arriving through that poll ends the chat.
 */
#include "kit/sysop_keys.h"

#include "kit/colour_writer.h"
#include "kit/file_names.h"
#include "kit/helpers.h"
#include "kit/input_poll.h"
#include "kit/records.h"
#include "kit/status_bar.h"
#include "kit/sysop_chat.h"
#include "kit/time.h"

namespace kit {
namespace {

constexpr std::int16_t kTimeStepSeconds = 300;
constexpr int kMacrosPerRow = 10;

void StopOnError(Kit& kit, platform::DosError error) {
  if (error != platform::kDosOk) kit.pc.process.IoErrorStop(error);
}

void RedrawIfShown(Kit& kit, StatusPart part) {
  if (kit.drop.statusBarOn()) DrawStatusBar(kit, part);
}

void ToggleDropFlag(Kit& kit, std::size_t offset) {
  // The flag byte is changed in place inside the drop record, so the new state is part of what
  // KitShutdown saves.
  ToggleFlag(kit.drop.byteAt(offset));
  RedrawIfShown(kit, StatusPart::kFlags);
}

void SendMacro(Kit& kit, int k) {
  WriteColour(kit, kit.config.macro(k));
  kit.sysopKeyHandled = true;
}

// F1: with no chat running this runs a whole chat; in a chat's own poll it ends the chat.
void ToggleChat(Kit& kit) {
  kit.sysopKeyHandled = true;
  // The flag is flipped before the call because SysopChat reads it to choose between running a
  // chat and writing the closing text. In the nested case the inner call clears it, and the outer
  // chat loop stops at its next test.
  kit.chatActive = !kit.chatActive;
  SysopChat(kit);
  kit.sysopKeyHandled = true;  // the chat's own polls cleared it
}

}  // namespace

void SysopKey(Kit& kit, std::uint8_t scanCode) {
  namespace sc = scan_code;
  if (scanCode >= sc::kShiftF1 && scanCode < sc::kShiftF1 + kMacrosPerRow) {
    // Macros are numbered from 1: Shift+F3 is 2 above Shift+F1 and sends macro 3, while Ctrl+F3
    // below gives 2 + 10 + 1 = 13.
    SendMacro(kit, scanCode - sc::kShiftF1 + 1);
    return;
  }
  if (scanCode >= sc::kCtrlF1 && scanCode <= sc::kCtrlF10) {
    SendMacro(kit, scanCode - sc::kCtrlF1 + kMacrosPerRow + 1);
    return;
  }
  switch (scanCode) {
    case sc::kAltQ:
      ToggleCapture(kit);
      break;
    case sc::kAltA:
      // Only kit.emulation changes; the caller's emulation in the drop record stays as loaded. Any
      // value other than "ANS" turns into "ANS".
      kit.emulation = kit.emulation == "ANS" ? "ASC" : "ANS";
      RedrawIfShown(kit, StatusPart::kFlags);
      break;
    case sc::kAltS:
      ToggleDropFlag(kit, drop_field::kFlagS.offset);
      break;
    case sc::kAltF:
      ToggleDropFlag(kit, drop_field::kFlagF.offset);
      break;
    case sc::kAltC:
      ToggleDropFlag(kit, drop_field::kFlagC.offset);
      break;
    case sc::kAltH:
    case sc::kAltX:
      EndTheDoor(kit);
    case sc::kF1:
      ToggleChat(kit);
      break;
    case sc::kF10:
      ToggleStatusBar(kit);
      break;
    case sc::kHome:
      // The cursor keys only raise a flag here, and nothing in this switch lowers it again.
      kit.keyHome = true;
      break;
    case sc::kUp:
      kit.keyUp = true;
      break;
    case sc::kLeft:
      kit.keyLeft = true;
      break;
    case sc::kRight:
      kit.keyRight = true;
      break;
    case sc::kEnd:
      kit.keyEnd = true;
      break;
    case sc::kDown:
      kit.keyDown = true;
      break;
    case sc::kPageUp:
      AdjustTime(kit, kTimeStepSeconds);
      break;
    case sc::kPageDown:
      AdjustTime(kit, -kTimeStepSeconds);
      break;
    default:
      break;
  }
}

void ToggleCapture(Kit& kit) {
  // Flipped first, so the test below sees the new state: on opens the file, off closes it.
  ToggleFlag(kit.drop.byteAt(drop_field::kCaptureOn.offset));
  platform::Files& files = kit.pc.files;
  if (kit.drop.captureOn()) {
    // An existing capture file is added to, never truncated.
    const std::string name = CaptureFileName(kit);
    if (FileExists(files, name)) {
      StopOnError(kit, files.OpenTextAppend(name, kit.captureFile));
    } else {
      StopOnError(kit, files.CreateText(name, kit.captureFile));
    }
  } else {
    StopOnError(kit, files.Close(kit.captureFile));
  }
  RedrawIfShown(kit, StatusPart::kFlags);
}

// The window switched off the bar ends on screenRows like every other window the kit sets, so
// text keeps scrolling the whole screen on 43 and 50 rows as well.
void ToggleStatusBar(Kit& kit) {
  platform::Console& console = kit.pc.console;
  // The position is taken before the window moves, since rows are relative to it. Window row 8
  // under the bar is screen row 10, so switching off adds 2 and switching on subtracts 2.
  const int column = console.Column();
  const int row = console.Row();
  if (kit.drop.statusBarOn()) {
    kit.drop.setStatusBarOn(false);
    console.SetWindow(1, 1, kScreenColumns, kit.screenRows);
    // Drawn directly because RedrawIfShown would skip it now that the flag is off.
    DrawStatusBar(kit, StatusPart::kErase);
    console.GotoXY(column, row + kStatusBarRows);
  } else {
    kit.drop.setStatusBarOn(true);
    SetScrollWindow(kit);
    DrawStatusBar(kit, StatusPart::kBackground);
    DrawStatusBar(kit, StatusPart::kWhole);
    console.GotoXY(column, row - kStatusBarRows);
  }
}

}  // namespace kit
