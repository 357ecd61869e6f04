// DOS file names to host paths.
//
// "\" and "/" both separate components and a run of separators counts as one. "X:" (either
// case) names the host folder behind drive X, and a name without a drive that starts with a
// separator is a host absolute path; any other name is relative to the current directory.
// A component that does not match a host name exactly matches one case-insensitively (ASCII),
// as DOS names do; "." and ".." work as usual, and ".." never climbs above a drive's folder.
#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace pc {

// What the name is for: naming something that must exist (open, delete), or a file that may
// be new (create, the target of a rename), for which only the folder has to exist.
enum class NameUse : bool { kExisting, kNew };

struct HostName {
  platform::DosError error = platform::kDosOk;
  std::string path;  // the host path when error is kDosOk
  // What the host said of `path` (links followed) when the look-up asked it, so that the caller
  // need not ask again: a name that matches exactly is found in one look.
  std::optional<struct stat> info;
};

// Errors: kPathNotFound for an empty name, a drive letter without a folder behind it (as DOS
// reports it for an open, rather than kInvalidDrive) and a folder on the way that is missing or
// is a file; kFileNotFound for a missing last component when it must exist.
// `drives` maps upper-case letters to host folders; an empty `currentDirectory` is the
// process's own.
HostName ResolveDosName(std::string_view dosName, const std::map<char, std::string>& drives,
                        const std::string& currentDirectory, NameUse use = NameUse::kExisting);

}  // namespace pc
