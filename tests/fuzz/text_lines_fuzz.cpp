// The text-line reader (the message file, kelvo.src) on any file contents.
//
// The input: one byte of settings (bit 0: the rest is repeated until the file runs past the
// first host read, so line ends fall across its edge), then the file's bytes.
//
// Beyond not crashing or hanging: the lines read are those of the text-read rule, worked out
// here on their own (a line ends at CR, an LF after a CR belongs to it, ^Z ends the file, a
// line keeps its first 255 characters), none is longer than 255 characters, and reading on
// past the end gives empty lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_files.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_dir.h"

namespace {

using fuzz::Require;

constexpr std::size_t kLineLimit = 255;
constexpr std::uint8_t kSpanReads = 0x01;
constexpr std::size_t kHostReadSize = 4096;  // as DosFiles reads text files

std::vector<std::string> ExpectedLines(std::string_view content) {
  content = content.substr(0, content.find('\x1A'));
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r') {
      if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (lines.back().size() < kLineLimit) {
      lines.back() += content[i];
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const testing_support::TempDir folder;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string content(body);
  if ((data[0] & kSpanReads) != 0 && !body.empty()) {
    while (content.size() <= kHostReadSize) content += body;
  }
  folder.WriteFile("TEXT.TXT", content);

  pc::DosFiles files({{'C', folder.Path()}}, folder.Path());
  platform::FileHandle file;
  Require(files.OpenTextRead("C:\\text.txt", file) == platform::kDosOk, "the file opens");
  std::vector<std::string> expected = ExpectedLines(content);
  expected.resize(expected.size() + 2);  // past the end: empty lines
  for (const std::string& want : expected) {
    std::string line = "stale";
    Require(files.ReadLine(file, line) == platform::kDosOk, "a line reads");
    Require(line.size() <= kLineLimit, "a line holds at most 255 characters");
    Require(line == want, "the line is the text-read rule's");
  }
  Require(files.Close(file) == platform::kDosOk, "the file closes");
  return 0;
}
