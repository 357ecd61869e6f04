#include "pc/dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "pc/charset/ascii_case.h"

namespace pc {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::vector<std::string> SplitComponents(std::string_view text) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start < text.size()) {
    if (IsSeparator(text[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    components.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return components;
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

enum class Want : bool { kAnything, kFolder };

bool Fits(const std::string& path, Want want) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return want == Want::kAnything || S_ISDIR(info.st_mode);
}

// The entry of `folder` that `name` denotes: the exact name when it exists, otherwise the
// alphabetically first name that matches ignoring case, so the choice does not depend on the
// order the host lists the folder in.
std::optional<std::string> FindInFolder(const std::string& folder, const std::string& name,
                                        Want want) {
  if (Fits(Join(folder, name), want)) return name;
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(listing)) {
    const std::string candidate = entry->d_name;
    if (!SameIgnoringCase(candidate, name) || (best && candidate >= *best)) continue;
    if (Fits(Join(folder, candidate), want)) best = candidate;
  }
  closedir(listing);
  return best;
}

std::string ProcessDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

HostName ResolveDosName(std::string_view dosName, const std::map<char, std::string>& drives,
                        const std::string& currentDirectory, NameUse use) {
  // A name ends at its first NUL, as DOS reads it; past one, "..\0" would climb off a drive.
  dosName = dosName.substr(0, dosName.find('\0'));
  if (dosName.empty()) return {platform::kPathNotFound, {}, std::nullopt};

  // `root` is the floor that ".." stops at; `components` are host names below it.
  std::string root = "/";
  std::vector<std::string> components;
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':') {
    const auto drive = drives.find(AsciiUpper(rest[0]));
    if (drive == drives.end() || drive->second.empty())
      return {platform::kPathNotFound, {}, std::nullopt};
    // Each drive's current directory is its root.
    root = drive->second;
    rest.remove_prefix(2);
  } else if (!IsSeparator(rest.front())) {
    // A name in the process's own directory that matches exactly and climbs nowhere is the
    // host's relative path, found in one look without asking where that directory is.
    if (currentDirectory.empty()) {
      const std::vector<std::string> names = SplitComponents(rest);
      if (std::find(names.begin(), names.end(), "..") == names.end()) {
        std::string path;
        for (const std::string& name : names) {
          if (name != ".") path = Join(path, name);
        }
        struct stat info {};
        if (!path.empty() && stat(path.c_str(), &info) == 0) {
          return {platform::kDosOk, std::move(path), info};
        }
      }
    }
    std::string base = currentDirectory.empty() ? ProcessDirectory() : currentDirectory;
    if (base.front() != '/') base = Join(ProcessDirectory(), base);
    components = SplitComponents(base);
  }

  const auto folderPath = [&] {
    std::string path = root;
    for (const std::string& component : components) path = Join(path, component);
    return path;
  };

  const std::vector<std::string> names = SplitComponents(rest);
  // Mostly the name matches the host's exactly: then one look at the whole path finds it, and
  // each folder on the way is one (the host went through it). Otherwise the walk below looks
  // component by component, matching case-insensitively where the exact name is missing.
  {
    std::vector<std::string> exact = components;
    for (const std::string& name : names) {
      if (name == "..") {
        if (!exact.empty()) exact.pop_back();
      } else if (name != ".") {
        exact.push_back(name);
      }
    }
    std::string path = root;
    for (const std::string& component : exact) path = Join(path, component);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return {platform::kDosOk, std::move(path), info};
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == ".") continue;
    if (name == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    const bool last = i + 1 == names.size();
    const std::optional<std::string> found =
        FindInFolder(folderPath(), name, last ? Want::kAnything : Want::kFolder);
    if (found) {
      components.push_back(*found);
    } else if (!last || !Fits(folderPath(), Want::kFolder)) {
      return {platform::kPathNotFound, {}, std::nullopt};
    } else if (use == NameUse::kExisting) {
      return {platform::kFileNotFound, {}, std::nullopt};
    } else {
      components.push_back(name);
    }
  }
  return {platform::kDosOk, folderPath(), std::nullopt};
}

}  // namespace pc
