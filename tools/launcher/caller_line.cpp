/*
 * Reads a PC_COM1 value without opening anything: the text before the first colon or comma gives
 * the kind, and for "fd" the number after the colon gives the descriptor that fstat later examines
 * for the log.
 */
#include "tools/launcher/caller_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

namespace launcher {

std::string LineKind(const std::string& line) {
  std::string kind = line.substr(0, line.find_first_of(":,"));
  for (char& c : kind) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return kind;
}

std::optional<int> LineDescriptor(const std::string& line) {
  if (LineKind(line) != "fd") return std::nullopt;
  // Without a colon, find gives npos and the + 1 wraps to 0, so "fd" or "fd,5" is parsed from its
  // letters and gives nothing.
  const std::size_t start = line.find(':') + 1;
  const std::size_t end = std::min(line.find(',', start), line.size());
  int descriptor = -1;
  const auto [past, error] = std::from_chars(line.data() + start, line.data() + end, descriptor);
  if (error != std::errc() || past != line.data() + end || descriptor < 0) return std::nullopt;
  return descriptor;
}

std::string LineKindForLog(const std::string& line) {
  const std::string kind = LineKind(line);
  if (kind == "none") return "local";
  if (kind == "tty") return "serial";
  if (const std::optional<int> descriptor = LineDescriptor(line)) {
    struct stat status {};
    if (fstat(*descriptor, &status) == 0 && S_ISSOCK(status.st_mode)) return "socket";
    if (fstat(*descriptor, &status) == 0 && S_ISCHR(status.st_mode)) return "serial";
  }
  // A descriptor that is a pipe, or that fstat refuses, stays "fd".
  return kind;
}

}  // namespace launcher
