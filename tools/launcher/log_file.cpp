/*
 * Appends single lines to a log file and finds the user's own log when no path was given. Failures
 * come back as text rather than as exceptions, with an empty string for success. The state folder
 * variant works out the path, makes the folders and then hands over to the plain append, which
 * makes the file but no folder.
 */
#include "tools/launcher/log_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace launcher {
namespace {

constexpr mode_t kLogMode = 0640;
constexpr mode_t kStateFolderMode = 0700;

std::string Home() {
  // A HOME that is unset, empty or relative is passed over for the user database, whose folder
  // must be absolute too.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr && *user->pw_dir == '/' ? user->pw_dir : "";
}

// Makes the folder and those above it that are missing.
bool MakeFolders(const std::filesystem::path& folder) {
  if (folder.empty() || mkdir(folder.c_str(), kStateFolderMode) == 0 || errno == EEXIST) {
    return true;
  }
  // ENOENT means a parent is missing, so the parents are made first and this folder is tried once
  // more. For a/b/c with only a there, c fails, b is made, then c. A folder that is its own
  // parent, the root, ends the recursion.
  if (errno != ENOENT || folder == folder.parent_path()) return false;
  return MakeFolders(folder.parent_path()) &&
         (mkdir(folder.c_str(), kStateFolderMode) == 0 || errno == EEXIST);
}

}  // namespace

std::string AppendLine(const std::string& path, const std::string& line) {
  const int file =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, kLogMode);
  if (file < 0) return std::string("cannot open ") + path + ": " + std::strerror(errno);
  const std::string whole = line + "\n";
  ssize_t written;
  do {
    written = write(file, whole.data(), whole.size());
  } while (written < 0 && errno == EINTR);
  // Kept now, since close may change errno before the write's error is reported.
  const int writeError = errno;
  // On Linux the descriptor is gone even when close is interrupted, so EINTR counts as closed and
  // close is not tried again.
  const bool closed = close(file) == 0 || errno == EINTR;
  if (written < 0) return "cannot write " + path + ": " + std::strerror(writeError);
  if (static_cast<std::size_t>(written) != whole.size()) {
    return "cannot write " + path + ": only " + std::to_string(written) + " of " +
           std::to_string(whole.size()) + " bytes written";
  }
  if (!closed) return "cannot write " + path + ": " + std::strerror(errno);
  return "";
}

std::string StateFolderLog() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  if (state != nullptr && *state == '/') {
    folder = state;
  } else if (const std::string home = Home(); !home.empty()) {
    folder = home + "/.local/state";
  } else {
    return "";
  }
  return folder + "/lumbrack/calls.log";
}

std::string AppendToStateFolderLog(const std::string& line) {
  const std::string path = StateFolderLog();
  if (path.empty()) return "no state folder: neither XDG_STATE_HOME nor a home is set";
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!MakeFolders(folder)) return "cannot make " + folder.string() + ": " + std::strerror(errno);
  return AppendLine(path, line);
}

}  // namespace launcher
