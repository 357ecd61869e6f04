// The folder a call's records live in: made fresh for each call, readable by its owner only,
// and removed with everything in it when the launcher lets go of it, however the call ended.
#pragma once

#include <string>

namespace launcher {

class PrivateFolder {
 public:
  // A new folder "lumbrack.XXXXXX" in TMPDIR (or /tmp), mode 700. Throws tools::ToolError.
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Left in place at the end, for the sysop to look into.
  void Keep() { keep_ = true; }
  bool Kept() const { return keep_; }
  // Removes the folder now, unless kept; the reason when that failed, else empty.
  std::string Remove();

 private:
  std::string path_;
  bool keep_ = false;
  bool removed_ = false;
};

}  // namespace launcher
