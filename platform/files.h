// DOS files: block files and text files, named by DOS rules.
//
// Every operation returns a DosError; 0 means it worked. Names may use "\" or "/", a drive
// letter, and any letter case; the platform maps them to its own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace platform {

enum class FileAccess : std::uint8_t { kRead, kWrite, kReadWrite };
enum class FileSharing : std::uint8_t {
  kCompatibility,
  kDenyAll,
  kDenyWrite,
  kDenyRead,
  kDenyNone
};

// DOS file attribute bits.
namespace file_attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace file_attribute

// An open file. Default-constructed it is closed.
struct FileHandle {
  int id = -1;
  bool IsOpen() const { return id >= 0; }
};

class Files {
 public:
  virtual ~Files() = default;

  // Block files.
  virtual DosError Open(std::string_view name, FileAccess access, FileSharing sharing,
                        FileHandle& file) = 0;
  // Creates the file anew as a normal file; an existing one is truncated to length 0.
  virtual DosError Create(std::string_view name, FileHandle& file) = 0;
  // Creates a new normal file, as DOS's create-new does: kFileExists when anything already
  // has the name, a link to another file included, which is never followed.
  virtual DosError CreateNew(std::string_view name, FileHandle& file) = 0;
  // Exactly size bytes or kDiskReadError.
  virtual DosError Read(FileHandle file, void* buffer, std::size_t size) = 0;
  // Exactly size bytes or kDiskWriteError.
  virtual DosError Write(FileHandle file, const void* buffer, std::size_t size) = 0;
  // Ends the file at the current position, as DOS does for a write of no bytes.
  virtual DosError Truncate(FileHandle file) = 0;
  // Closes and resets the handle; kFileNotOpen for a handle that is not open.
  virtual DosError Close(FileHandle& file) = 0;

  // Text files. A read line ends at CR, an LF right after the CR belongs to the line end,
  // ^Z ends the file, and a line is cut to 255 characters with the rest of it skipped.
  // Reading past the end gives empty lines.
  virtual DosError OpenTextRead(std::string_view name, FileHandle& file) = 0;
  virtual DosError ReadLine(FileHandle file, std::string& line) = 0;
  // Appending first cuts the file at the first ^Z among its last 128 bytes. Neither opening
  // for writing follows a link at the name: a link there is access denied.
  virtual DosError OpenTextAppend(std::string_view name, FileHandle& file) = 0;
  virtual DosError CreateText(std::string_view name, FileHandle& file) = 0;
  // Text output is buffered as a DOS program's run-time library buffers it: it reaches the
  // file when the buffer fills, at FlushText and at Close, and a failing write shows there.
  virtual DosError WriteText(FileHandle file, std::string_view text) = 0;
  virtual DosError FlushText(FileHandle file) = 0;

  virtual DosError GetAttributes(std::string_view name, std::uint8_t& attributes) = 0;
  // Whether Replace can put a new file in the place of `name` without losing any of it: its
  // folder takes new names, the new file can have the old one's owner and group, and no other
  // name (a hard link) shares the file. False: only rewriting the file itself keeps it whole.
  // A missing file is judged by its folder alone.
  virtual DosError CanReplace(std::string_view name, bool& replaceable) = 0;
  // Puts the file `from` in the place of `to` in one step; `to` may exist, and the file in its
  // place then has its mode, owner and group as far as the user may set them.
  virtual DosError Replace(std::string_view from, std::string_view to) = 0;
  // Removes the name; a link is removed itself, never the file it points to.
  virtual DosError Delete(std::string_view name) = 0;
};

}  // namespace platform
