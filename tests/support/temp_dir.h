// A real temporary folder for a test, removed with everything in it, even what a test made
// read-only; and whole-file helpers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The host path of a name inside the folder ("BBS/CONFIG.1").
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // By names inside the folder.
  void MakeFolder(const std::string& relative) const;
  // The bytes as the whole file, creating the folders on the way.
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  // The whole file; empty when it cannot be read.
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // Clears every write bit: the DOS read-only attribute.
  void MakeReadOnly(const std::string& relative) const;

 private:
  std::string path_;
};

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Writes the bytes as the whole file (creating the folders on the way).
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

}  // namespace testing_support

// The name the emulated PC's tests know the folder by.
namespace pc::testing {
using TempFolder = testing_support::TempDir;
}  // namespace pc::testing
