#include "kit/record_files.h"

#include <algorithm>
#include <array>
#include <span>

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

// Closes the file if it is open; the first error of the save and the close is the save's.
platform::DosError Closed(platform::Files& files, platform::FileHandle& file,
                          platform::DosError error) {
  if (!file.IsOpen()) return error;
  const platform::DosError closeError = files.Close(file);
  return error != platform::kDosOk ? error : closeError;
}

// The record goes to a new file that then takes the old one's place in one step, so the old
// record stays whole whatever fails.
platform::DosError SaveByReplacing(platform::Files& files, std::span<const std::uint8_t> bytes,
                                   std::string_view name, std::string_view tempName) {
  platform::FileHandle file;
  platform::DosError error = files.CreateNew(tempName, file);
  if (error == platform::kFileExists) {
    // Left by a run that stopped, or put there by someone else, perhaps a link: the name alone
    // is removed, never what a link points to, and the file made anew.
    error = files.Delete(tempName);
    if (error == platform::kDosOk) error = files.CreateNew(tempName, file);
  }
  // Until the create works the name is not the save's, and nothing is cleared away.
  if (error != platform::kDosOk) return error;
  error = Closed(files, file, files.Write(file, bytes.data(), bytes.size()));
  if (error == platform::kDosOk) error = files.Replace(tempName, name);
  // May fail too (the rename took the file); the first error is the one reported.
  if (error != platform::kDosOk) files.Delete(tempName);
  return error;
}

// Where no new file can take the old one's place (a read-only folder, a file with other names),
// the file itself is written over from its start and then cut after the record. An open or a
// write that is refused leaves it as it was; only a device failing halfway through the one write
// could leave a mixed record, which is why the replace comes first wherever it can be made.
platform::DosError RewriteInPlace(platform::Files& files, std::span<const std::uint8_t> bytes,
                                  std::string_view name) {
  platform::FileHandle file;
  platform::DosError error =
      files.Open(name, platform::FileAccess::kWrite, platform::FileSharing::kCompatibility, file);
  if (error != platform::kDosOk) return error;
  error = files.Write(file, bytes.data(), bytes.size());
  if (error == platform::kDosOk) error = files.Truncate(file);
  return Closed(files, file, error);
}

// Whether the file holds the record and nothing after it, so that a save would write what is
// already there. A file that cannot be read is taken to differ.
bool AlreadyHolds(platform::Files& files, std::string_view name,
                  std::span<const std::uint8_t> bytes) {
  platform::FileHandle file;
  if (files.Open(name, platform::FileAccess::kRead, platform::FileSharing::kDenyNone, file) !=
      platform::kDosOk) {
    return false;
  }
  std::array<std::uint8_t, DropRecord::kSize> found{};
  const bool same = files.Read(file, found.data(), bytes.size()) == platform::kDosOk &&
                    std::equal(bytes.begin(), bytes.end(), found.begin()) &&
                    files.Read(file, found.data(), 1) != platform::kDosOk;  // no byte more
  files.Close(file);
  return same;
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
  const std::span<const std::uint8_t> bytes(kit.drop.bytes);
  // A record that did not change is left as the BBS wrote it: nothing is written and nothing
  // has to be committed to the disk.
  if (AlreadyHolds(files, name, bytes)) return;
  bool replaceable = true;
  platform::DosError error = files.CanReplace(name, replaceable);
  if (error == platform::kDosOk) {
    error = replaceable ? SaveByReplacing(files, bytes, name, tempName)
                        : RewriteInPlace(files, bytes, name);
  }
  StopOnError(kit, error);
}

}  // namespace kit
