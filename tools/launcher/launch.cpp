/*
 * Carries one call from drop file to log line. What depends on the options and the caller is
 * settled first (program, records, node, line, settings, message), so that a failure there comes
 * before a private folder exists. Then the records and the message are written to that folder and
 * the door runs there until it ends. The drop record is read back before the folder is removed,
 * and the call's line is logged last.
 */
#include "tools/launcher/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tools/caller_records.h"
#include "tools/launcher/call_log.h"
#include "tools/launcher/caller_line.h"
#include "tools/launcher/door_environment.h"
#include "tools/launcher/door_process.h"
#include "tools/launcher/node_settings.h"
#include "tools/launcher/private_folder.h"
#include "tools/launcher/program_location.h"
#include "tools/message_check.h"
#include "tools/record_io.h"
#include "tools/tool_error.h"

extern char** environ;

namespace launcher {
namespace {

constexpr char kMessageName[] = "kelvo.src";

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Device and inode together identify an open file, so two descriptors duplicated from one socket
// compare equal; a descriptor that fstat refuses matches nothing.
bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// True when what the launcher writes to standard error would reach the caller.
bool StandardErrorIsTheLine(const std::string& line) {
  if (LineKind(line) == "stdio") {
    return SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO);
  }
  // A line such as "none" or "tcp:host:23" has no descriptor to compare and gives false.
  const std::optional<int> descriptor = LineDescriptor(line);
  return descriptor && SameFile(STDERR_FILENO, *descriptor);
}

// A descriptor the BBS did not leave open would only show as a dead line inside the door.
void CheckLineIsOpen(const std::string& line) {
  const std::optional<int> descriptor = LineDescriptor(line);
  if (descriptor && fcntl(*descriptor, F_GETFD) < 0) {
    tools::Fail("the caller's line " + line + ": descriptor " + std::to_string(*descriptor) +
                " is not open");
  }
}

std::string ChooseMessage(const LauncherOptions& options, const std::string& programFolder) {
  // A file named in the options is returned unchecked, so a wrong path is not quietly replaced by
  // one of the other two choices.
  if (!options.messageFile.empty()) return options.messageFile;
  if (IsRegularFile(kMessageName)) return kMessageName;
  if (auto bundled = BundledMessage(programFolder)) return *bundled;
  tools::Fail(std::string("no message file: no --message, no ") + kMessageName +
              " in the current folder and none bundled with " + programFolder);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close because buffered bytes may only be written then; the stream's state also
  // keeps an earlier failure to open or write.
  if (!out) tools::Fail("cannot write " + path + ": " + std::strerror(errno));
}

std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::optional<kit::DropRecord> RecordAfterTheCall(const std::string& path, int exitCode) {
  // Only a door that ended as planned has written the record back.
  if (exitCode != 0) return std::nullopt;
  // The call is over by now, so a record that cannot be read costs only the left= field and the
  // hangup or time-up ending, not the call's line or its exit code.
  try {
    return tools::ReadRecordFile<kit::DropRecord>(path);
  } catch (const tools::ToolError&) {
    return std::nullopt;
  }
}

}  // namespace

int Launch(const LauncherOptions& options, SignalRelay& relay, LaunchReport& report) {
  const std::string programFolder = ProgramFolder();
  const std::string door = DoorProgram(programFolder);
  if (access(door.c_str(), X_OK) != 0) tools::Fail("no door program at " + door);

  // options.format has to be set before Launch is called; it is dereferenced as it stands.
  const tools::CallerInfo caller = tools::ParseDropFile(
      *options.format, tools::ReadDropFile(options.dropFile), options.dropFile);
  tools::NodeRecords records = tools::RecordsForCaller(caller);
  // The sysop sees the status bar unless the node's settings say otherwise.
  records.drop.setStatusBarOn(true);
  const int node = tools::NodeForCaller(caller, options.node, tools::MissingNode::kTakeNodeOne,
                                        options.dropFile, records.notes);
  std::string line;
  try {
    line = tools::LineForCaller(caller, options.line, records.notes);
  } catch (const tools::ToolError&) {
    for (const std::string& note : records.notes) report.Note(note);  // they may say why
    throw;
  }
  // This has to come before the loop below, whose notes would otherwise be printed to the caller
  // when standard error is that same connection.
  if (StandardErrorIsTheLine(line)) report.KeepOffStandardError();
  for (const std::string& note : records.notes) report.Note(note);
  CheckLineIsOpen(line);

  std::optional<NodeSettings> settings;
  if (!options.settingsFile.empty()) {
    settings = ReadNodeSettings(options.settingsFile);
    ApplyNodeSettings(*settings, records.config, records.drop);
  }
  std::string logFile = options.logFile;
  // A log file given in the options wins over the one in the node's settings.
  if (logFile.empty() && settings && settings->logFile) logFile = *settings->logFile;
  const std::string message = tools::ReadSmallFile(ChooseMessage(options, programFolder),
                                                   tools::kLargestMessageFile, "message file");
  std::optional<std::string> console;
  // The door starts in another directory, so a relative path has to be resolved here: "run/con"
  // given in /srv/bbs becomes "/srv/bbs/run/con".
  if (!options.consolePath.empty()) {
    console = std::filesystem::absolute(options.consolePath).lexically_normal().string();
  }

  PrivateFolder work;
  if (options.keep) work.Keep();
  const std::string bbs = work / "BBS";
  if (mkdir(bbs.c_str(), S_IRWXU) != 0) {
    tools::Fail("cannot lay out " + work.Path() + ": " + std::strerror(errno));
  }
  // Node 2 gives CONFIG.2 and VQDOOR.2, and the door gets the same "2" as its only argument.
  const std::string suffix = "." + std::to_string(node);
  tools::WriteRecordFile(bbs + "/CONFIG" + suffix, records.config);
  tools::WriteRecordFile(bbs + "/VQDOOR" + suffix, records.drop);
  WriteFile(bbs + "/" + kMessageName, message);

  const DoorWorld world{work.Path(), line, settings ? settings->captureFolder : std::nullopt,
                        console};
  const std::string lineKind = LineKindForLog(line);
  const DoorEnd end =
      RunDoor({door, {std::to_string(node)}, DoorEnvironment(OwnEnvironment(), world), bbs}, relay);
  const int exitCode = ExitCodeOf(end.waitStatus);
  // Built while the folder still stands, since the record after the call is read from it; the
  // caller's name comes from the record in memory, not from the door's copy.
  const CallOutcome outcome{node,
                            records.drop.userName(),
                            lineKind,
                            end,
                            RecordAfterTheCall(bbs + "/VQDOOR" + suffix, exitCode),
                            std::chrono::system_clock::now()};

  // A folder that cannot be removed is reported but changes neither the exit code nor the call's
  // line.
  if (work.Kept()) {
    report.Info("the folder is kept: " + work.Path());
  } else if (const std::string error = work.Remove(); !error.empty()) {
    report.Error("cannot remove " + work.Path() + ": " + error);
  }
  report.CallLine(CallLogLine(outcome), logFile);
  return exitCode;
}

}  // namespace launcher
