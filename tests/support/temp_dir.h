// A real temporary folder for a test, removed with everything in it; and whole-file helpers.
#pragma once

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

 private:
  std::string path_;
};

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Writes the bytes as the whole file (creating the folders on the way).
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

}  // namespace testing_support
