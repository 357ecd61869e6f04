// Loading the two records at start-up and saving the drop record at shut-down. Every failing
// file operation ends the program with the I/O error stop.
#pragma once

#include <string_view>

#include "kit/kit.h"

namespace kit {

// Zero-fills the record, then reads exactly 10000 bytes (opened read-write, deny none).
void LoadNodeConfig(Kit& kit, std::string_view name);
// Reads exactly 1453 bytes (opened read-write, compatibility sharing).
void LoadDropRecord(Kit& kit, std::string_view name);
// Writes the 1453 bytes to the new file `tempName`, then puts that file in the place of `name`
// in one step with the old file's mode and owner, so the old record stays whole whatever fails.
// Where that would lose something (a read-only folder, a file with other names, an owner the
// new file cannot be given) the file is rewritten in place instead, keeping all of it. A file
// that already holds exactly the record is left alone.
void SaveDropRecord(Kit& kit, std::string_view name, std::string_view tempName);

}  // namespace kit
