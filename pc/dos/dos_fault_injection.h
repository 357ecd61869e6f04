// Planned faults in the DOS file layer, so that tests and unattended runs can see how the program
// meets a failing disk: the Nth open, read, write or close fails, optionally only among files
// whose name matches a pattern, and the disk can fill up after a number of bytes.
//
// Written as text (PC_FAULTS): items separated by commas, each an operation with optional
// fields after colons, in any order: a number N (the Nth matching operation fails, once;
// default 1) and a name pattern (the file's last name component, any letter case, * and ?
// as wildcards; default every file).
//
//   read:CONFIG.*        the first read of CONFIG.<node> fails
//   write:2              the second write to any file fails
//   close:VQNEW*         the first close of the temporary drop file fails
//   open:VQCAP*.CAP:2    the second open or create of the capture file fails
//   disk-full:1500       after 1500 bytes written in this run the disk is full
//
// What DOS reports: a failing open or create is access denied (5); a failing read is the
// short-read error (100); a failing write and a write the full disk cuts short are the
// short-write error (101), and a short write still stores the bytes that fit; a failing close
// still closes the handle and reports the written data lost (101). Text-file operations count
// as the operation they perform (opening for text is an open, a line read a read); a create-new
// is an open and cutting a file short a write (which a full disk does not stop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/base/result.h"
#include "platform/files.h"

namespace pc {

enum class FileOperation : std::uint8_t { kOpen, kRead, kWrite, kClose };

struct FileFault {
  FileOperation operation = FileOperation::kRead;
  int nth = 1;          // 1-based, among the operations this fault matches
  std::string pattern;  // empty: every file
};

struct FaultPlan {
  std::vector<FileFault> faults;
  std::optional<std::uint64_t> diskCapacity;  // bytes the program may write in all

  bool Empty() const { return faults.empty() && !diskCapacity; }
};

// Reads the text form above; fails on a bad item.
Result<FaultPlan> ParseFaultPlan(std::string_view text);

// True when `name`'s last component matches `pattern` (* any run, ? one character, any case).
bool FaultPatternMatches(std::string_view pattern, std::string_view name);

// The DOS file layer with the plan's faults in front of it.
class FaultInjectingFiles final : public platform::Files {
 public:
  FaultInjectingFiles(platform::Files& files, FaultPlan plan);

  platform::DosError Open(std::string_view name, platform::FileAccess access,
                          platform::FileSharing sharing, platform::FileHandle& file) override;
  platform::DosError Create(std::string_view name, platform::FileHandle& file) override;
  platform::DosError CreateNew(std::string_view name, platform::FileHandle& file) override;
  platform::DosError Read(platform::FileHandle file, void* buffer, std::size_t size) override;
  platform::DosError Write(platform::FileHandle file, const void* buffer,
                           std::size_t size) override;
  platform::DosError Truncate(platform::FileHandle file) override;
  platform::DosError Close(platform::FileHandle& file) override;

  platform::DosError OpenTextRead(std::string_view name, platform::FileHandle& file) override;
  platform::DosError ReadLine(platform::FileHandle file, std::string& line) override;
  platform::DosError OpenTextAppend(std::string_view name, platform::FileHandle& file) override;
  platform::DosError CreateText(std::string_view name, platform::FileHandle& file) override;
  platform::DosError WriteText(platform::FileHandle file, std::string_view text) override;
  platform::DosError FlushText(platform::FileHandle file) override {
    return files_.FlushText(file);
  }

  platform::DosError GetAttributes(std::string_view name, std::uint8_t& attributes) override;
  platform::DosError CanReplace(std::string_view name, bool& replaceable) override;
  platform::DosError Replace(std::string_view from, std::string_view to) override;
  platform::DosError Delete(std::string_view name) override;

 private:
  // Counts the operation on `name` against every fault; true when one of them fires now.
  bool Fails(FileOperation operation, std::string_view name);
  std::string NameOf(platform::FileHandle file) const;
  // An open or create through `open`, remembering the name behind the new handle.
  template <class OpenCall>
  platform::DosError Opening(std::string_view name, platform::FileHandle& file, OpenCall open);
  // A write of `size` bytes through `write`, cut short where the disk is full.
  template <class WriteCall>
  platform::DosError Writing(platform::FileHandle file, std::size_t size, WriteCall write);

  platform::Files& files_;
  FaultPlan plan_;
  std::vector<int> seen_;             // per fault: matching operations so far
  std::uint64_t written_ = 0;         // bytes written in this run
  std::map<int, std::string> names_;  // open handle -> the name it was opened by
};

}  // namespace pc
