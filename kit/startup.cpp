/*
 * Brings a door up and takes it down again, with all state held in one Kit that each step fills
 * for the steps after it. The node number and BBS directory come first, then the configuration,
 * then the drop record, whose flags decide whether a capture file is opened and how the local
 * window is laid out. Bad arguments and missing files end the program through KitFatal, while
 * capture file errors go to the process's I/O error stop. Shutdown writes the remaining time back
 * to the drop record.
 */
#include "kit/startup.h"

#include <cstdlib>
#include <string>

#include "kit/file_names.h"
#include "kit/helpers.h"
#include "kit/port_steps.h"
#include "kit/record_files.h"
#include "kit/status_bar.h"
#include "kit/time.h"

namespace kit {
namespace {

constexpr char kBanner[] = "Vantor/Q DoorKit (Uart) v1.0 BETA - (c) 1997 Vantor/Q Software";
constexpr std::size_t kRuleLength = 75;
constexpr std::size_t kArgumentLimit = 80;
constexpr std::size_t kBbsDirLimit = 80;
constexpr std::int32_t kLowestNode = 1;
constexpr std::int32_t kHighestNode = 255;

constexpr char kUsage[] = "Usage  : DOORNAME <Node Number>";
// The space after \xFE also ends the hex escape; a hex digit placed straight after it would be
// read as part of the number.
constexpr char kInvalidNode[] = "\xFE Invalid Node Number!";
constexpr char kNoSystem[] =
    "\xFE You Must have enviroment SYSTEM set to point to your bbs path!\r\n"
    "\xFE Example: SET SYSTEM=C:\\BBS\\";
constexpr char kFileNotFound[] = "\xFE File Not Found: ";
constexpr char kMessageMark[] = "\xFE ";  // begins each of the kit's message lines
constexpr char kLineEnd[] = "\r\n";

void StopOnError(Kit& kit, platform::DosError error) {
  if (error != platform::kDosOk) kit.pc.process.IoErrorStop(error);
}

// Steps 1 and 2: the node number from the first argument.
void ReadNodeNumber(Kit& kit) {
  platform::Process& process = kit.pc.process;
  if (process.ArgumentCount() < 1) KitFatal(kit, kUsage);
  // Cut before parsing, so only the first 80 characters of a longer argument are judged.
  const std::string argument = process.Argument(1).substr(0, kArgumentLimit);
  const std::optional<std::int32_t> node = ParseWholeNumber(argument);
  // The range is tested while the value is still 32 bits wide: 256 narrowed to a byte first would
  // turn into 0.
  if (!node || *node < kLowestNode || *node > kHighestNode) {
    KitFatal(
        kit, kInvalidNode,
        "the node number given is \"" + argument + "\", where 1 to 255 or $01 to $FF is wanted");
  }
  kit.nodeNumber = static_cast<std::uint8_t>(*node);
}

// Steps 3 to 5: the BBS directory from SYSTEM, ending in a backslash when it fits.
void ReadBbsDir(Kit& kit) {
  std::string dir = kit.pc.process.Environment("SYSTEM").substr(0, kBbsDirLimit);
  // "C:\BBS" becomes "C:\BBS\", but a path that already fills 80 characters loses the added
  // backslash to the second cut. The empty test must come first, as back() needs a character.
  if (!dir.empty() && dir.back() != '\\') dir = (dir + "\\").substr(0, kBbsDirLimit);
  if (dir.empty()) KitFatal(kit, kNoSystem);
  kit.bbsDir = dir;
}

// Step 10: the capture file, added to when it is there, made when it is not.
void OpenCaptureFile(Kit& kit) {
  platform::Files& files = kit.pc.files;
  const std::string name = CaptureFileName(kit);
  if (FileExists(files, name)) {
    StopOnError(kit, files.OpenTextAppend(name, kit.captureFile));
  } else {
    StopOnError(kit, files.CreateText(name, kit.captureFile));
  }
}

// Steps 12 to 16 and 18: emulation, kit cursor, window and stamps.
void PrepareLocalScreen(Kit& kit) {
  platform::Console& console = kit.pc.console;
  // Anything but exactly "ANS" counts as "ASC", so later code need only compare with "ANS".
  kit.emulation = kit.drop.callerEmulation() == "ANS" ? "ANS" : "ASC";
  // Cursor and window bottom are read before SetWindow changes the window they belong to.
  kit.kitColumn = console.Column();
  kit.kitRow = console.Row();
  kit.screenRows = console.WindowBottom();
  const bool bar = kit.drop.statusBarOn();
  console.SetWindow(1, bar ? kStatusBarRows + 1 : 1, kScreenColumns, kit.screenRows);

  kit.lastRefreshTicks = TakeStamp(kit);
  kit.lastKeyTicks = TakeStamp(kit);
  kit.twoMinuteWarned = false;

  if (bar) {
    DrawStatusBar(kit, StatusPart::kBackground);
    DrawStatusBar(kit, StatusPart::kWhole);
  }

  // Back to where the cursor stood when start-up began; a goto outside the window is ignored.
  if (bar) {
    // Turns a screen row into a window row: with two bar rows, screen row 10 is window row 8.
    console.GotoXY(kit.kitColumn, kit.kitRow - kStatusBarRows);
  } else {
    // Goes one row higher because the empty line written next moves the cursor down again.
    console.GotoXY(kit.kitColumn, kit.kitRow - 1);
    console.WriteLine("");
  }
}

}  // namespace

void KitInitialise(Kit& kit) {
  // Stamped before the loading starts, so start-up itself counts against the caller's time.
  kit.startTicks = TakeStamp(kit);
  KitStartup(kit);
}

void KitStartup(Kit& kit) {
  platform::Files& files = kit.pc.files;
  ReadNodeNumber(kit);
  ReadBbsDir(kit);

  const std::string configName = ConfigFileName(kit);
  if (!FileExists(files, configName)) {
    KitFatal(kit, kFileNotFound + UpperText(kit.bbsDir) + "\\CONFIG." + NumToText(kit.nodeNumber));
  }
  LoadNodeConfig(kit, configName);

  const std::string dropName = DropFileName(kit);
  if (!FileExists(files, dropName)) {
    KitFatal(kit, kFileNotFound + UpperText(kit.config.dropFileDir()) + "\\VQDOOR." +
                      NumToText(kit.nodeNumber));
  }
  LoadDropRecord(kit, dropName);

  if (kit.drop.captureOn()) OpenCaptureFile(kit);

  StartCallerPort(kit);

  PrepareLocalScreen(kit);
}

void KitShutdown(Kit& kit) {
  if (kit.drop.captureOn()) StopOnError(kit, kit.pc.files.Close(kit.captureFile));
  // Must run once only, before the save: SecondsLeft subtracts the time since startTicks from
  // timeLeft, so 600 after 100 seconds becomes 500, and a second pass would give 400.
  kit.drop.setTimeLeft(SecondsLeft(kit));
  SaveDropRecord(kit, DropFileName(kit), DropTempFileName(kit));
  StopCallerPort(kit);
}

void KitFatal(Kit& kit, std::string_view message, std::string_view detail) {
  platform::Console& console = kit.pc.console;
  console.Clear();
  console.WriteLine(kBanner);
  console.WriteLine(std::string(kRuleLength, '-'));
  console.WriteLine(message);
  TellWhyItEnds(kit, message, detail);
  kit.pc.process.Exit(0);
  std::abort();  // not reached: Exit never returns, which a virtual call cannot promise
}

void TellWhyItEnds(Kit& kit, std::string_view message, std::string_view detail) {
  std::string line;
  for (;;) {
    const std::size_t end = message.find(kLineEnd);
    // On the last line end is npos, and substr then takes all that remains.
    std::string_view part = message.substr(0, end);
    if (part.starts_with(kMessageMark)) part.remove_prefix(std::string_view(kMessageMark).size());
    if (!line.empty()) line += ' ';
    line += part;
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + std::string_view(kLineEnd).size());
  }
  if (!detail.empty()) line += " (" + std::string(detail) + ")";
  kit.pc.process.WriteStandardError(line);
}

}  // namespace kit
