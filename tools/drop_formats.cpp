/*
 * Turns a format's word into its enum value and hands a drop file's text to that format's parser.
 */
#include "tools/drop_files.h"

namespace tools {

// The match is exact: "DOOR.SYS" in capitals gives nothing.
std::optional<DropFormat> DropFormatFromWord(std::string_view word) {
  if (word == "door.sys") return DropFormat::kDoorSys;
  if (word == "door32.sys") return DropFormat::kDoor32Sys;
  if (word == "dorinfo") return DropFormat::kDorinfo;
  return std::nullopt;
}

CallerInfo ParseDropFile(DropFormat format, std::string_view text, std::string_view fileName) {
  switch (format) {
    case DropFormat::kDoorSys:
      return ParseDoorSys(text);
    case DropFormat::kDoor32Sys:
      return ParseDoor32Sys(text);
    case DropFormat::kDorinfo:
      return ParseDorinfo(text, fileName);
  }
  return {};
}

}  // namespace tools
