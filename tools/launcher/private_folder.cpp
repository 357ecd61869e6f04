/*
 * Makes the folder on construction and tries to remove it once, in Remove or at the latest in the
 * destructor; after Keep neither touches it.
 */
#include "tools/launcher/private_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/tool_error.h"

namespace launcher {
namespace {

std::string TemporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  return root != nullptr && root[0] != '\0' ? root : "/tmp";
}

}  // namespace

PrivateFolder::PrivateFolder() {
  std::string pattern = TemporaryRoot() + "/lumbrack.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a zero
  // byte.
  name.push_back('\0');
  // mkdtemp makes the folder with mode 700 whatever the umask.
  if (mkdtemp(name.data()) == nullptr) {
    tools::Fail("cannot make a private folder in " + TemporaryRoot() + ": " + std::strerror(errno));
  }
  path_ = name.data();
  if (chmod(path_.c_str(), S_IRWXU) != 0) {
    // Saved before Remove, which may change errno. The destructor does not run when a constructor
    // throws, so the folder has to go here.
    const std::string reason = std::strerror(errno);
    Remove();
    tools::Fail("cannot make " + path_ + " private: " + reason);
  }
}

PrivateFolder::~PrivateFolder() {
  Remove();
}

std::string PrivateFolder::Remove() {
  if (keep_ || removed_) return "";
  // Set before the attempt: a removal that failed is not tried again, and later calls return an
  // empty reason.
  removed_ = true;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  return error ? error.message() : "";
}

}  // namespace launcher
