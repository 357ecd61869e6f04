/*
 * Reads a node's settings file and sorts its lines into two record texts, one for the node
 * configuration and one for the drop record, while the capture folder and the log path are kept
 * apart as host paths. Reading ends with a trial run of ApplyNodeSettings, the same function that
 * lays the settings over real records. An unknown name, a line without "=" or a bad value
 * therefore fails while the file is being read.
 */
#include "tools/launcher/node_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "tools/record_io.h"
#include "tools/record_text.h"
#include "tools/tool_error.h"

namespace launcher {
namespace {

// The node configuration's settings besides the macros.
constexpr std::array<std::string_view, 4> kConfigFields = {"statusForeground", "statusBackground",
                                                           "pageForeground", "localIgnoreColour"};
constexpr std::array<std::string_view, 2> kDropFields = {"statusBarOn", "captureOn"};
constexpr std::string_view kCaptureFolder = "captureFolder";
constexpr std::string_view kLogFile = "log";
constexpr int kMacroCount = 20;

// Carriage returns count as blanks, so a file with CRLF line ends reads the same as one with plain
// newlines.
std::string Trim(std::string_view text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

bool IsMacroName(std::string_view name) {
  if (!name.starts_with("macro")) return false;
  const std::string_view number = name.substr(5);
  // At most two digits and no leading zero, so each macro has one spelling and value cannot
  // overflow: "macro7" and "macro20" pass, "macro07" and "macro100" stop here, and "macro21" fails
  // the range test below.
  if (number.empty() || number.size() > 2 || number[0] == '0') return false;
  int value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kMacroCount;
}

bool IsConfigField(std::string_view name) {
  if (IsMacroName(name)) return true;
  return std::find(kConfigFields.begin(), kConfigFields.end(), name) != kConfigFields.end();
}

bool IsDropField(std::string_view name) {
  return std::find(kDropFields.begin(), kDropFields.end(), name) != kDropFields.end();
}

bool IsTrue(std::string_view value) {
  return value == "true" || value == "1";
}

std::string CheckedCaptureFolder(const std::string& path, std::size_t lineNumber,
                                 const std::string& folder) {
  const std::string where = path + " line " + std::to_string(lineNumber) + ": ";
  if (folder.empty()) tools::Fail(where + "captureFolder is empty");
  std::error_code error;
  // A relative folder is resolved against the launcher's current folder, so the stored path no
  // longer depends on it. The stat follows symbolic links, so a link to a folder is accepted.
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  struct stat status {};
  if (error || stat(absolute.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    tools::Fail(where + "captureFolder " + folder + " is not a folder");
  }
  return absolute.lexically_normal().string();
}

}  // namespace

NodeSettings ReadNodeSettings(const std::string& path) {
  const std::string text = tools::ReadSmallFile(path, kLargestSettingsFile, "settings file");
  NodeSettings settings;
  settings.path = path;
  bool captureOn = false;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  // A last line without a newline is read too, as its end becomes the text's size. A newline at
  // the very end leaves start equal to the size, so it adds no empty line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++lineNumber;
    // Every line keeps its place in both texts, so the record text's line numbers are the
    // file's.
    std::string forConfig;
    std::string forDrop;
    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] != '#') {
      const std::size_t equals = trimmed.find('=');
      // Without "=" the position is npos and the whole line becomes the name; the check below then
      // rejects it. Only the first "=" divides, so "macro1=a=b" has the value "a=b".
      const std::string name = Trim(std::string_view(trimmed).substr(0, equals));
      const std::string value =
          equals == std::string::npos ? "" : Trim(std::string_view(trimmed).substr(equals + 1));
      if (equals == std::string::npos) {
        tools::Fail(path + " line " + std::to_string(lineNumber) + ": expected name=value");
      }
      if (name == kCaptureFolder) {
        settings.captureFolder = CheckedCaptureFolder(path, lineNumber, value);
      } else if (name == kLogFile) {
        if (value.empty())
          tools::Fail(path + " line " + std::to_string(lineNumber) + ": log is empty");
        // Only the path is made absolute here; whether the file exists or can be written is not
        // looked at.
        settings.logFile = std::filesystem::absolute(value).lexically_normal().string();
      } else if (IsConfigField(name)) {
        forConfig = trimmed;
      } else if (IsDropField(name)) {
        forDrop = trimmed;
        // The line goes into the record text like any other; the flag is noted besides for the
        // check after the loop. When captureOn stands twice, the later line decides the flag.
        if (name == "captureOn") captureOn = IsTrue(value);
      } else {
        tools::Fail(path + " line " + std::to_string(lineNumber) + ": \"" + name +
                    "\" is not a node setting (statusBarOn, statusForeground, statusBackground, "
                    "pageForeground, localIgnoreColour, macro1..macro20, captureOn, "
                    "captureFolder, log)");
      }
    }
    settings.configText += forConfig + "\n";
    settings.dropText += forDrop + "\n";
  }
  // Checked only after the loop, because captureFolder may stand below captureOn in the file.
  if (captureOn && !settings.captureFolder) {
    tools::Fail(path + ": captureOn=true needs captureFolder=, a folder that outlasts the call");
  }
  // The values themselves are checked now, on records of zeros, so that a bad one stops the
  // launcher before anything is made.
  kit::NodeConfig config;
  kit::DropRecord drop;
  ApplyNodeSettings(settings, config, drop);
  return settings;
}

void ApplyNodeSettings(const NodeSettings& settings, kit::NodeConfig& config,
                       kit::DropRecord& drop) {
  // The error's own text gets the file's path in front and leaves as a ToolError. The
  // configuration is changed first, so a bad line in dropText leaves it already altered.
  try {
    tools::ApplyRecordText(config, settings.configText);
    tools::ApplyRecordText(drop, settings.dropText);
  } catch (const tools::RecordTextError& error) {
    tools::Fail(settings.path + ": " + error.what());
  }
  // The record gets the drive name, not the host path. Without a captureFolder the record's own
  // value stays.
  if (settings.captureFolder) config.setCaptureDir(kCaptureDir);
}

}  // namespace launcher
