// The kit's loaders of the node configuration and the drop record on files of any length and
// content, on a fresh emulated PC with the files on drive C:.
//
// The input: one byte of settings (bit 0 the drop record, else the node configuration), two
// bytes of the file's length (little-endian), then a pattern repeated to that length (zeros
// when there is none).
//
// Beyond not crashing: a file shorter than its record is the I/O error stop 100, reported on
// the local screen; a file as long or longer loads its first bytes exactly, and a drop record
// saved again at shut-down is those bytes and nothing else, with no temporary file left.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/record_files.h"
#include "kit/records.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/program_end.h"
#include "tests/support/temp_dir.h"

namespace {

using fuzz::Require;
using testing_support::ExitCodeOf;

constexpr std::uint8_t kDropRecord = 0x01;
constexpr std::size_t kLongest = 12000;  // past the node configuration's 10000 bytes
constexpr int kShortFile = 100;          // the run time's "disk read error"

std::string FileOfLength(std::size_t length, std::string_view pattern) {
  std::string content(length, '\0');
  if (!pattern.empty()) {
    for (std::size_t i = 0; i < length; ++i) content[i] = pattern[i % pattern.size()];
  }
  return content;
}

template <std::size_t N>
bool StartsWith(const std::string& content, const std::array<std::uint8_t, N>& bytes) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::uint8_t>(content[i]) != bytes[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const testing_support::TempDir folder;
  if (size < 3) return 0;
  const bool drop = (data[0] & kDropRecord) != 0;
  const std::size_t length = (data[1] | data[2] << 8) % (kLongest + 1);
  const std::string content =
      FileOfLength(length, std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
  const std::size_t recordSize = drop ? kit::DropRecord::kSize : kit::NodeConfig::kSize;
  folder.WriteFile("RECORD.DAT", content);

  pc::MachineConfig config;
  config.drives = {{'C', folder.Path()}};
  config.currentDirectory = folder.Path();
  testing_support::KitOnMachine m(config);
  const auto ended = ExitCodeOf([&] {
    if (drop) {
      kit::LoadDropRecord(m.kit, "C:\\RECORD.DAT");
    } else {
      kit::LoadNodeConfig(m.kit, "C:\\RECORD.DAT");
    }
  });

  if (length < recordSize) {
    Require(ended == kShortFile, "a short record is the I/O error stop 100");
    Require(m.machine.ScreenText().find("100") != std::string::npos, "the stop is on the screen");
    return 0;
  }
  Require(!ended.has_value(), "a whole record loads");
  Require(drop ? StartsWith(content, m.kit.drop.bytes) : StartsWith(content, m.kit.config.bytes),
          "the record is the file's first bytes");
  if (drop) {
    const auto saved =
        ExitCodeOf([&] { kit::SaveDropRecord(m.kit, "C:\\RECORD.DAT", "C:\\RECORD.TMP"); });
    Require(!saved.has_value(), "the record saves");
    Require(folder.ReadFile("RECORD.DAT") == content.substr(0, recordSize),
            "the saved record is the loaded bytes");
    Require(!folder.Exists("RECORD.TMP"), "no temporary file is left");
  }
  return 0;
}
