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
// Writes the 1453 bytes to `tempName`, then puts that file in the place of `name` in one step,
// so the old record stays whole whatever fails.
void SaveDropRecord(Kit& kit, std::string_view name, std::string_view tempName);

}  // namespace kit
