// DOS files on host files: handles, block and text files, DOS error numbers.
//
// Names resolve by the DOS rules of pc/dos_names.h. A host file whose owner-write bit is clear
// carries the DOS read-only attribute: opening it for writing, creating, replacing or deleting
// it gives access denied, whoever the host user is. In the same way a folder whose owner-write
// bit is clear is read-only: no name is made, replaced or removed in it. Text writes go straight
// to the host file, so nothing written is lost if the program ends abruptly.
//
// Links: the files the program writes through a name that may have been planted (the new file
// of CreateNew, the text files it writes) are never opened through a symbolic link, and Delete
// removes a link itself. Other opens follow links, so a BBS may link its records in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace pc {

class DosFiles final : public platform::Files {
 public:
  // Open handles at one time, as with FILES=20 less the five standard handles.
  static constexpr std::size_t kMaxOpenFiles = 15;

  DosFiles(std::map<char, std::string> drives, std::string currentDirectory);
  ~DosFiles() override;
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // A failed open or create leaves `file` as it was.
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
  platform::DosError FlushText(platform::FileHandle file) override;

  platform::DosError GetAttributes(std::string_view name, std::uint8_t& attributes) override;
  platform::DosError CanReplace(std::string_view name, bool& replaceable) override;
  // The file in `to`'s place takes its owner and group first (both when the user may give files
  // away, else the group alone where the user belongs to it), then its mode; what the host
  // refuses is left as the new file had it. The rename is committed to the disk with its folder.
  platform::DosError Replace(std::string_view from, std::string_view to) override;
  platform::DosError Delete(std::string_view name) override;

 private:
  enum class Kind : std::uint8_t { kBlock, kTextIn, kTextOut };

  struct OpenFile {
    int descriptor = -1;  // host file descriptor; -1 for a free slot
    Kind kind = Kind::kBlock;
    platform::FileAccess access = platform::FileAccess::kRead;
    // Recorded only: with one program on the machine no other opener can conflict.
    platform::FileSharing sharing = platform::FileSharing::kCompatibility;
    // Text input: bytes read from the host and not yet taken, and whether the file's end
    // (host end or ^Z) has been reached.
    std::vector<char> pending;
    std::size_t next = 0;
    bool ended = false;
    // Text output: what was written and not yet handed to the host. A DOS program's text files
    // are buffered by its run-time library, and a write that fails shows when the buffer is
    // written out (at the latest when the file is closed).
    std::vector<char> unwritten;
    bool written = false;  // a block was written: the close commits it to the disk
  };

  // Hands a text file's buffered output to the host.
  static bool WriteOut(OpenFile& open);

  // The open file behind a handle, or nullptr when it is not open.
  OpenFile* Find(platform::FileHandle file);
  // Opens the host file and takes a slot for it.
  platform::DosError OpenHost(std::string_view name, int hostFlags, Kind kind,
                              platform::FileAccess access, platform::FileSharing sharing,
                              platform::FileHandle& file);
  // Looks at the next byte of a text input file without taking it: -1 at the file's end.
  platform::DosError PeekTextByte(OpenFile& open, int& byte);

  std::map<char, std::string> drives_;
  std::string currentDirectory_;
  std::vector<OpenFile> slots_;
};

}  // namespace pc
