/*
 * Turns the launcher's words into LauncherOptions in one pass from left to right, then checks what
 * a run needs. Words that are not options are gathered aside and counted only after the loop, so
 * the drop file may stand before, between or after the options. A help or version request returns
 * ahead of that count, but a bad option among the words still fails first. For a run, a format not
 * given is worked out from the drop file's name, so the options returned hold one.
 */
#include "tools/launcher/launcher_options.h"

#include "tools/tool_error.h"

namespace launcher {
namespace {

std::string BaseNameLower(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return name;
}

}  // namespace

std::optional<tools::DropFormat> FormatFromFileName(const std::string& path) {
  const std::string name = BaseNameLower(path);
  if (name == "door32.sys") return tools::DropFormat::kDoor32Sys;
  if (name == "door.sys") return tools::DropFormat::kDoorSys;
  // Only the two ends are compared: "/bbs/DORINFO1.DEF" is cut and lowered to "dorinfo1.def" and
  // matches, and so does "dorinfo.def" with nothing in between.
  if (name.starts_with("dorinfo") && name.ends_with(".def")) return tools::DropFormat::kDorinfo;
  return std::nullopt;
}

LauncherOptions ParseLauncherOptions(const std::vector<std::string>& words) {
  LauncherOptions options;
  std::vector<std::string> plain;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The empty test must come before word[0] is looked at. An empty word counts as a plain one; a
    // lone "-" is taken for an option and ends in the usage.
    if (optionsEnd || word.empty() || word[0] != '-') {
      plain.push_back(word);
      continue;
    }
    // The options that take a value; each must have one.
    const auto value = [&]() -> const std::string& {
      // The next word is taken as it stands, even when it begins with "-". Moving i on keeps the
      // loop from reading it again as an option or a drop file, while word still refers to the
      // option.
      if (i + 1 >= words.size()) tools::Fail(kUsage);
      return words[++i];
    };
    if (word == "--") {
      optionsEnd = true;
    } else if (word == "--help" || word == "-h") {
      options.request = Request::kHelp;
    } else if (word == "--version") {
      options.request = Request::kVersion;
    } else if (word == "--node") {
      options.node = tools::ParseNodeWord(value());
    } else if (word == "--format") {
      const std::string& format = value();
      options.format = tools::DropFormatFromWord(format);
      if (!options.format) {
        tools::Fail("--format " + format + " is not door.sys, door32.sys or dorinfo");
      }
    } else if (word == "--message") {
      options.messageFile = value();
    } else if (word == "--line") {
      options.line.line = value();
      if (options.line.line->empty()) tools::Fail("--line needs a PC_COM1 value");
    } else if (word == "--telnet") {
      options.line.telnet = tools::TelnetMode::kNegotiate;
    } else if (word == "--raw") {
      options.line.telnet = tools::TelnetMode::kRaw;
    } else if (word == "--utf8") {
      options.line.utf8 = true;
    } else if (word == "--config") {
      options.settingsFile = value();
    } else if (word == "--console") {
      options.consolePath = value();
      if (options.consolePath.empty()) tools::Fail("--console needs the path of a socket");
    } else if (word == "--log") {
      options.logFile = value();
      if (options.logFile.empty()) tools::Fail("--log needs the path of a file");
    } else if (word == "--keep") {
      options.keep = true;
    } else {
      tools::Fail(kUsage);
    }
  }
  if (options.request != Request::kRun) return options;
  if (plain.size() != 1) tools::Fail(kUsage);
  options.dropFile = plain[0];
  if (!options.format) {
    options.format = FormatFromFileName(options.dropFile);
    if (!options.format) {
      tools::Fail("cannot tell the format of " + options.dropFile +
                  " from its name; give --format");
    }
  }
  return options;
}

}  // namespace launcher
