#include "door/logo.h"

#include <array>
#include <string>

#include "kit/colour_writer.h"
#include "kit/helpers.h"
#include "kit/output.h"
#include "platform/files.h"

namespace door {
namespace {

constexpr char kMessageFile[] = "kelvo.src";

// The block letters of "Lumbrack", the letters in colours 5 and 6 in turn, the ".:" marks in 2
// and the runs of "-" in 1. The fourth row is also the top of the frame below it. Each row is
// written in two parts; the first part of the first row clears the screen.
struct LogoRow {
  const char* first;
  const char* rest;
};
constexpr std::array<LogoRow, 4> kLogo = {{
    {"@CLS@ @X02:.  @X05__                            @X06__     ",
     "                           __   @X02.:"},
    {" .  @X05|  |     @X06__   __   @X05_________  @X06|  |___ ",
     "  @X05_____   @X06____     @X05_____  @X06|  | __   @X02."},
    {" :  @X05|  |__  @X06|  |_|  | @X05|  _   _  | @X06|   __ \\",
     " @X05|   __| @X06(__  |   @X05/  ___| @X06|  |/ /   @X02:"},
    {" .@X01--@X05|_____| @X06|_______| @X05|_| |_| |_| @X06|______/",
     " @X05|__|    @X06(___|_| @X05(_____|  @X06|__|\\__\\@X01--@X02."},
}};

constexpr char kFrameSide[] =
    " @X01|                                                                            @X01|";
constexpr char kFrameBottom[] =
    " @X01`--[@X03/Q@X01]------------------------------------------[@X03Lumbrack 1.0b Tarnoc "
    "'97@X01]--'@X07";

constexpr int kMessageRow = 5;
constexpr int kMessageColumn = 5;

void StopOnError(kit::Kit& kit, platform::DosError error) {
  if (error != platform::kDosOk) kit.pc.process.IoErrorStop(error);
}

}  // namespace

void ShowLogo(kit::Kit& kit) {
  for (const LogoRow& row : kLogo) {
    kit::WriteColour(kit, row.first);
    kit::WriteColourLine(kit, row.rest);
  }
  kit::WriteColourLine(kit, kFrameSide);
  kit::WriteColourLine(kit, kFrameSide);
  kit::WriteColourLine(kit, kFrameBottom);
  ShowMessage(kit);
}

void ShowMessage(kit::Kit& kit) {
  platform::Files& files = kit.pc.files;
  platform::FileHandle messageFile;
  std::string messageAuthor;
  std::string messageText;
  StopOnError(kit, files.OpenTextRead(kMessageFile, messageFile));
  StopOnError(kit, files.ReadLine(messageFile, messageAuthor));
  StopOnError(kit, files.ReadLine(messageFile, messageText));

  AnsiGoto(kit, kMessageRow, kMessageColumn);
  kit::WriteColourLine(kit, messageAuthor + " @X07wrote@X03: @X07");
  AnsiGoto(kit, kMessageRow + 1, kMessageColumn);
  kit::WriteColourLine(kit, messageText);

  StopOnError(kit, files.Close(messageFile));
}

void AnsiGoto(kit::Kit& kit, int row, int column) {
  kit::WriteBoth(kit, "\x1B[" + kit::NumToText(row) + ";" + kit::NumToText(column) + "H");
}

}  // namespace door
