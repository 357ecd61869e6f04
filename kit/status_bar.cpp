/*
 * Turns values from the config, the drop record and the running kit into padded text at fixed
 * places on the top two screen rows. DrawStatusBar picks the field painters for the requested
 * part, and they all end in StatusWrite, which builds the colour attribute and hands the cells to
 * the video writer. Nothing is remembered between calls, so each draw shows the values of that
 * moment. Painting the background is a separate request, to be made before the first full draw.
 */
#include "kit/status_bar.h"

#include <charconv>
#include <cmath>

#include "kit/helpers.h"
#include "kit/time.h"
#include "platform/console.h"

namespace kit {
namespace {

using platform::text_attribute::kBackgroundShift;
using platform::text_attribute::kBlinkBit;
constexpr int kAttributeMask = 0xFF;
constexpr int kErasedColour = 0;
constexpr int kSecondsPerMinute = 60;
constexpr double kBytesPerKb = 1000.0;

// Where each field lies: first column and row, and the width the text is padded to.
struct Field {
  int column;
  int row;
};
// Positions and widths are fitted to each other, so a wider field needs its neighbours checked. On
// row 2 the uploads text takes 3 + 16 cells from column 43, ending at 61, and downloads start at
// 62 and end at 80.
constexpr Field kNameField{1, 1};
constexpr Field kSecondLineField{1, 2};
constexpr Field kSecurityField{30, 1};
constexpr Field kConferenceField{30, 2};
constexpr Field kTimeLeftField{43, 1};
constexpr Field kUploadsField{43, 2};
constexpr Field kFlagsField{61, 1};
constexpr Field kDownloadsField{62, 2};
constexpr Field kFreeMemoryField{76, 1};
constexpr int kNameWidth = 28;
constexpr int kSmallNumberWidth = 3;  // the level and the conference letters
constexpr int kMinutesWidth = 11;
constexpr int kTransferWidth = 16;
constexpr int kFreeMemoryWidth = 5;

void WriteInStatusColours(Kit& kit, Field field, std::string_view text) {
  StatusWrite(kit, field.column, field.row, text, kit.config.statusForeground(),
              kit.config.statusBackground());
}

void FillRows(Kit& kit, int foreground, int background) {
  const std::string blanks(kScreenColumns, ' ');
  for (int row = 1; row <= kStatusBarRows; ++row) {
    StatusWrite(kit, 1, row, blanks, foreground, background);
  }
}

void DrawNames(Kit& kit) {
  // A pending page shows as a blinking name in the page colour. The blink bit travels inside the
  // foreground value, which StatusWrite adds to the attribute unchanged. SysopChat clears the page
  // flag before its full redraw, which brings the normal colour back.
  const int nameColour = kit.drop.sysopPaged() ? kit.config.pageForeground() + kBlinkBit
                                               : kit.config.statusForeground();
  StatusWrite(kit, kNameField.column, kNameField.row, PadRight(kit.drop.userName(), kNameWidth),
              nameColour, kit.config.statusBackground());
  WriteInStatusColours(kit, kSecondLineField, PadRight(kit.drop.userSecondLine(), kNameWidth));
}

void DrawTimeLeft(Kit& kit) {
  // 119 seconds show as 1 minute. The padding blanks the leftover digit when the number gets
  // shorter, as from 100 to 99.
  const std::int32_t minutes = SecondsLeft(kit) / kSecondsPerMinute;  // truncates toward zero
  WriteInStatusColours(kit, kTimeLeftField, "Left: " + PadRight(NumToText(minutes), kMinutesWidth));
}

char FlagLetter(char letter, bool on) {
  // Upper case means on, lower case off: 'S' is 83, and 83 - 65 + 97 gives 115, which is 's'.
  return on ? letter : static_cast<char>(letter - 'A' + 'a');
}

void DrawFlags(Kit& kit) {
  std::string text = "Flags:[";
  text += FlagLetter('A', kit.emulation == "ANS");
  text += FlagLetter('S', kit.drop.flagS());
  text += FlagLetter('C', kit.drop.flagC());
  text += FlagLetter('Q', kit.drop.captureOn());
  text += FlagLetter('F', kit.drop.flagF());
  text += "-]";
  WriteInStatusColours(kit, kFlagsField, text);
}

std::string TransferText(double volume, std::int32_t count) {
  return PadRight(VolumeText(volume) + "(" + NumToText(count) + ")", kTransferWidth);
}

void DrawCounts(Kit& kit) {
  const DropRecord& drop = kit.drop;
  WriteInStatusColours(
      kit, kSecurityField,
      "SecLvl:[" + PadRight(NumToText(drop.securityLevel()), kSmallNumberWidth) + "]");
  WriteInStatusColours(kit, kUploadsField,
                       "UL:" + TransferText(drop.uploadVolume(), drop.uploadCount()));
  WriteInStatusColours(kit, kDownloadsField,
                       "DL:" + TransferText(drop.downloadVolume(), drop.downloadCount()));
  WriteInStatusColours(
      kit, kConferenceField,
      "CnfAxs:[" + PadRight(UpperText(drop.conferenceAccess()), kSmallNumberWidth) + "]");
}

// All free heap blocks together, in thousands of bytes (not 1024s), truncated.
void DrawFreeMemory(Kit& kit) {
  // 655360 free bytes give 655.36 and show as "655kb", which exactly fills columns 76 to 80.
  const auto kb =
      static_cast<std::int32_t>(static_cast<double>(kit.pc.heap.FreeTotal()) / kBytesPerKb);
  WriteInStatusColours(kit, kFreeMemoryField, PadLeft(NumToText(kb) + "kb", kFreeMemoryWidth));
}

}  // namespace

// The tests are independent rather than exclusive, so kWhole passes through several of them. With
// kTimeLeft, an empty user name holds back the time but not the free memory.
void DrawStatusBar(Kit& kit, StatusPart part) {
  const bool whole = part == StatusPart::kWhole;
  const bool timeLeft = part == StatusPart::kTimeLeft;
  if (whole || part == StatusPart::kName) DrawNames(kit);
  if (whole || (timeLeft && !kit.drop.userName().empty())) DrawTimeLeft(kit);
  if (whole || part == StatusPart::kFlags) DrawFlags(kit);
  if (part == StatusPart::kErase) FillRows(kit, kErasedColour, kErasedColour);
  if (part == StatusPart::kBackground) {
    FillRows(kit, kit.config.statusForeground(), kit.config.statusBackground());
  }
  if (whole) DrawCounts(kit);
  if (whole || timeLeft) DrawFreeMemory(kit);
}

// The cells go to the text page the local screen writer chose for the adapter (B000h on a
// monochrome one, B800h otherwise), so a sysop with a monochrome adapter sees the bar too.
void StatusWrite(Kit& kit, int column, int row, std::string_view text, int foreground,
                 int background) {
  if (text.empty()) return;
  const auto attribute =
      static_cast<std::uint8_t>(((background << kBackgroundShift) + foreground) & kAttributeMask);
  kit.video.VideoWrite(text, row, column, attribute);
}

// A value that is not a number, or is infinite, has no decimal text: it shows as "?".
std::string VolumeText(double volume) {
  if (!std::isfinite(volume)) return "?";
  // 2.5 becomes 3 and -2.5 becomes -3. A value such as -0.4 rounds to negative zero, which the
  // test below replaces with plain 0.0 so that "-0" is never shown.
  const double rounded = std::round(volume);  // halves away from zero
  // The largest finite double has 309 digits before the point, so 400 characters hold any value
  // with its sign. to_chars writes no terminating zero, hence the string is built up to
  // result.ptr.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, rounded == 0.0 ? 0.0 : rounded,
                                    std::chars_format::fixed, 0);
  return std::string(text, result.ptr);
}

}  // namespace kit
