/*
 * Builds the paths of the launcher's companion files from the folder of the running program.
 * DoorProgram returns its path unchecked, while BundledMessage looks on disk first.
 */
#include "tools/launcher/program_location.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "tools/tool_error.h"

namespace launcher {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  // stat follows links, so a link to a regular file counts; a folder of that name does not.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::string ProgramFolder() {
  std::error_code error;
  // /proc/self/exe is the program the kernel runs, whatever link or name started it.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) {
    tools::Fail("cannot find the folder this program lies in: " + error.message());
  }
  return program.parent_path();
}

std::string DoorProgram(const std::string& programFolder) {
  return programFolder + "/lumbrack";
}

std::optional<std::string> BundledMessage(const std::string& programFolder) {
  // The order decides: a message beside the program is taken before the one in the data folder,
  // whose path is relative to the program's.
  const std::vector<std::string> candidates = {
      programFolder + "/kelvo.src",
      programFolder + "/" + LUMBRACK_DATA_FROM_PROGRAMS + "/kelvo.src",
  };
  for (const std::string& candidate : candidates) {
    if (IsRegularFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace launcher
