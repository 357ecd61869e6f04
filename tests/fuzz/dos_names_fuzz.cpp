// The DOS name resolver on any name, against a small tree of host folders behind drives C:
// and D:, with a file beside the drives' folders that no drive name may reach.
//
// Beyond not crashing: a name with a drive letter resolves, if at all, to a path inside that
// drive's folder, as the host reads the path (up to a NUL), with no "." or ".." left in it,
// and to an existing file inside it when the name must exist; a letter without a folder is
// "path not found".
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "pc/dos/dos_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_dir.h"

namespace {

using fuzz::Require;

struct Tree {
  Tree() {
    for (const char* folder : {"c/BBS/Sub", "c/Mixed.Case", "d/data"}) root.MakeFolder(folder);
    root.WriteFile("c/BBS/VQDOOR.1", "drop");
    root.WriteFile("c/BBS/Sub/kelvo.src", "message");
    root.WriteFile("d/data/File.TXT", "data");
    root.WriteFile("outside.txt", "not on any drive");
    drives = {{'C', root / "c"}, {'D', root / "d"}};
    currentDirectory = root / "c/BBS";
  }

  testing_support::TempDir root;
  std::map<char, std::string> drives;
  std::string currentDirectory;
};

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Inside `folder`: the folder itself or below it, each component a plain name.
bool IsInside(std::string_view path, const std::string& folder) {
  if (!path.starts_with(folder)) return false;
  std::string_view rest = path.substr(folder.size());
  if (rest.empty()) return true;
  if (rest.front() != '/') return false;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the separator
    const std::string_view component = rest.substr(0, rest.find('/'));
    if (component.empty() || component == "." || component == "..") return false;
    rest.remove_prefix(component.size());
  }
  return true;
}

void CheckDriveName(const Tree& tree, std::string_view name, pc::NameUse use) {
  const pc::HostName host = pc::ResolveDosName(name, tree.drives, tree.currentDirectory, use);
  const auto drive = tree.drives.find(AsciiUpper(name[0]));
  if (drive == tree.drives.end()) {
    Require(host.error == platform::kPathNotFound, "a drive without a folder is not found");
    return;
  }
  if (host.error != platform::kDosOk) return;
  // The host stops at a NUL, whatever the string holds after it.
  const std::string seen = host.path.c_str();
  Require(IsInside(seen, drive->second), "a drive name stays inside the drive's folder");
  if (use == pc::NameUse::kExisting) {
    const std::string real = RealPath(seen);
    Require(!real.empty(), "a name that must exist resolves to something that exists");
    Require(IsInside(real, RealPath(drive->second)), "what it names lies inside the drive");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Tree tree;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool driveName = name.size() >= 2 && name[1] == ':';
  for (const pc::NameUse use : {pc::NameUse::kExisting, pc::NameUse::kNew}) {
    if (driveName) {
      CheckDriveName(tree, name, use);
    } else {
      pc::ResolveDosName(name, tree.drives, tree.currentDirectory, use);
    }
  }
  return 0;
}
