#include "kit/record_files.h"

#include <algorithm>

namespace kit {
namespace {

void StopOnError(Kit& kit, platform::DosError error) {
  if (error != platform::kDosOk) kit.pc.process.IoErrorStop(error);
}

template <std::size_t N>
void ReadRecord(Kit& kit, std::string_view name, platform::FileSharing sharing,
                std::array<std::uint8_t, N>& bytes) {
  platform::Files& files = kit.pc.files;
  platform::FileHandle file;
  StopOnError(kit, files.Open(name, platform::FileAccess::kReadWrite, sharing, file));
  StopOnError(kit, files.Read(file, bytes.data(), bytes.size()));
  StopOnError(kit, files.Close(file));
}

}  // namespace

void LoadNodeConfig(Kit& kit, std::string_view name) {
  std::fill(kit.config.bytes.begin(), kit.config.bytes.end(), std::uint8_t{0});
  ReadRecord(kit, name, platform::FileSharing::kDenyNone, kit.config.bytes);
}

void LoadDropRecord(Kit& kit, std::string_view name) {
  ReadRecord(kit, name, platform::FileSharing::kCompatibility, kit.drop.bytes);
}

void SaveDropRecord(Kit& kit, std::string_view name, std::string_view tempName) {
  platform::Files& files = kit.pc.files;
  platform::FileHandle file;
  platform::DosError error = files.Create(tempName, file);
  if (error == platform::kDosOk)
    error = files.Write(file, kit.drop.bytes.data(), kit.drop.bytes.size());
  if (file.IsOpen()) {
    const platform::DosError closeError = files.Close(file);
    if (error == platform::kDosOk) error = closeError;
  }
  if (error == platform::kDosOk) error = files.Replace(tempName, name);
  if (error != platform::kDosOk) {
    files.Delete(tempName);  // may fail too (the file was never made); the stop reports the first
    kit.pc.process.IoErrorStop(error);
  }
}

}  // namespace kit
