/*
 * Makes a uniquely named folder under the system's temporary directory and removes it with the
 * object, whatever permissions its contents were left with. The file methods turn a relative name
 * into a path in that folder and hand the work to the free functions below, which take any path. A
 * failed read comes back as an empty value, a failed write as an exception.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumbrack-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and folders a test left behind are removed too.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // An entry gets its permissions before the iterator steps on, so a locked folder can be listed
    // by the time the walk goes down into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  // The error_code forms are used throughout because an exception leaving a destructor would end
  // the test program.
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::MakeFolder(const std::string& relative) const {
  std::filesystem::create_directories(*this / relative);
}

void TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
  WriteWholeFile(*this / relative, bytes);
}

std::string TempDir::ReadFile(const std::string& relative) const {
  // A missing file and an empty one look the same here; Exists or ReadWholeFile tells them apart.
  return ReadWholeFile(*this / relative).value_or("");
}

bool TempDir::Exists(const std::string& relative) const {
  return PathExists(*this / relative);
}

void TempDir::MakeReadOnly(const std::string& relative) const {
  // Only write bits go and the others stay: mode 0644 becomes 0444.
  std::filesystem::permissions(*this / relative,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ignored;
  // On Linux a folder can be opened for reading and fails only at the read, so it is ruled out by
  // name.
  if (!in || std::filesystem::is_directory(path, ignored)) return std::nullopt;
  // A read that fails half-way throws from the stream buffer: /proc/<pid>/stat of a process
  // that ends while it is read does so.
  try {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent, and then there is no folder to create.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool PathExists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace testing_support
