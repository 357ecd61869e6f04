// A real temporary folder for tests of the DOS layer, removed with everything in it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace pc::testing {

// Makes a uniquely named directory when constructed and deletes its whole tree when destroyed, so
// each instance works on files of its own. The helpers take names relative to that root and join
// them to it through operator/. Copying is deleted because two owners would remove the same tree.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumbrack-dos-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern must be a writable buffer and
    // is a usable path only after this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    // With an error_code, a failed removal is dropped instead of thrown, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  void MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(*this / relative);
  }
  void WriteFile(const std::string& relative, const std::string& bytes) const {
    std::ofstream(*this / relative, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(*this / relative);
  }
  // Clears every write bit: the DOS read-only attribute.
  void MakeReadOnly(const std::string& relative) const { chmod((*this / relative).c_str(), 0444); }

 private:
  std::string path_;
};

}  // namespace pc::testing
