#include "pc/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "pc/dos/dos_names.h"

namespace pc {
namespace {

using platform::DosError;
using platform::FileAccess;

// DOS hands out handles 0 to 4 to the standard devices; a program's files start at 5.
constexpr int kFirstHandle = 5;

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = 0x1A;  // ^Z
constexpr std::size_t kMaxLineLength = 255;
// The text-append rule looks for a ^Z among this many bytes at the end of the file.
constexpr std::size_t kAppendTailBytes = 128;
constexpr std::size_t kTextReadChunk = 4096;
constexpr std::size_t kTextWriteBuffer = 4096;

// A failed open, create, rename, delete or attribute look-up.
DosError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return platform::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return platform::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return platform::kTooManyOpenFiles;
    case ENOMEM:
      return platform::kNotEnoughMemory;
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY, EEXIST, ENOSPC (directory full), ...
      return platform::kAccessDenied;
  }
}

// The permission, set-id and sticky bits that a replaced file passes on.
constexpr mode_t kModeBits = 07777;

bool IsReadOnly(const struct stat& info) {
  return (info.st_mode & S_IWUSR) == 0;
}

// The folder a host path names a file in.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A folder takes new names and gives up old ones when it is not read-only (its owner-write bit,
// as for a file) and the host lets this user write and search it.
bool TakesNames(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || IsReadOnly(info)) {
    return false;
  }
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether a file this user makes can be given the owner and group of `like`: only a superuser
// gives files away, and a group is given only by one of its members.
bool CanGiveOwner(const struct stat& like) {
  if (geteuid() == 0) return true;
  return like.st_uid == geteuid() && InGroup(like.st_gid);
}

// Gives the regular file at `path`, never reached through a link, the owner, group and mode of
// `like` as far as the host lets this user.
DosError TakeOwnerAndMode(const std::string& path, const struct stat& like) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return FromErrno(errno);
  struct stat info {};
  DosError error = platform::kDosOk;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = platform::kAccessDenied;
  } else {
    if ((info.st_uid != like.st_uid || info.st_gid != like.st_gid) &&
        fchown(descriptor, like.st_uid, like.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), like.st_gid) != 0) {
      // Neither is this user's to give: the file keeps the user's own owner and group.
    }
    // The mode comes after the owner, since a change of owner clears the set-id bits.
    if (fchmod(descriptor, like.st_mode & kModeBits) != 0) {
      // Only the file's owner sets its mode: it keeps the one it was made with.
    }
  }
  close(descriptor);
  return error;
}

// Commits the names in a folder to the disk, so that a rename survives the machine stopping
// next. A folder that cannot be committed still holds the new name.
void CommitFolder(const std::string& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

// Writes all of `data`; false when the host takes less (disk full, device error).
bool WriteAll(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads exactly `size` bytes; false on a short read or a device error.
bool ReadAll(int descriptor, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = read(descriptor, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

DosFiles::DosFiles(std::map<char, std::string> drives, std::string currentDirectory)
    : drives_(std::move(drives)), currentDirectory_(std::move(currentDirectory)) {}

DosFiles::~DosFiles() {
  // A text file the program left open keeps what was written to it, whatever the way out.
  for (OpenFile& open : slots_) {
    if (open.descriptor < 0) continue;
    if (open.kind == Kind::kTextOut) WriteOut(open);
    close(open.descriptor);
  }
}

DosFiles::OpenFile* DosFiles::Find(platform::FileHandle file) {
  if (file.id < kFirstHandle) return nullptr;
  const auto slot = static_cast<std::size_t>(file.id - kFirstHandle);
  if (slot >= slots_.size() || slots_[slot].descriptor < 0) return nullptr;
  return &slots_[slot];
}

DosError DosFiles::OpenHost(std::string_view name, int hostFlags, Kind kind, FileAccess access,
                            platform::FileSharing sharing, platform::FileHandle& file) {
  const bool creates = (hostFlags & O_CREAT) != 0;
  const bool exclusive = (hostFlags & O_EXCL) != 0;
  const bool followsLinks = (hostFlags & O_NOFOLLOW) == 0;
  const HostName host = ResolveDosName(name, drives_, currentDirectory_,
                                       creates ? NameUse::kNew : NameUse::kExisting);
  if (host.error != platform::kDosOk) return host.error;

  struct stat info {};
  int found = 0;
  if (followsLinks && host.info) {
    info = *host.info;  // the look-up's own look
  } else {
    found = followsLinks ? stat(host.path.c_str(), &info) : lstat(host.path.c_str(), &info);
  }
  if (found == 0) {
    if (exclusive) return platform::kFileExists;
    if (S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode)) return platform::kAccessDenied;
    if ((access != FileAccess::kRead || creates) && IsReadOnly(info)) {
      return platform::kAccessDenied;
    }
  } else if (!creates) {
    return FromErrno(errno);
  } else if (errno == ENOENT && !TakesNames(FolderOf(host.path))) {
    return platform::kAccessDenied;
  }

  auto slot = std::find_if(slots_.begin(), slots_.end(),
                           [](const OpenFile& open) { return open.descriptor < 0; });
  const auto openCount = static_cast<std::size_t>(std::count_if(
      slots_.begin(), slots_.end(), [](const OpenFile& open) { return open.descriptor >= 0; }));
  if (openCount >= kMaxOpenFiles) return platform::kTooManyOpenFiles;

  const int descriptor = open(host.path.c_str(), hostFlags | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    // The name changed since it was looked at: taken by another, or a link put there.
    if (errno == EEXIST && exclusive) return platform::kFileExists;
    if (errno == ELOOP && !followsLinks) return platform::kAccessDenied;
    return FromErrno(errno);
  }

  if (slot == slots_.end()) slot = slots_.emplace(slots_.end());
  *slot = OpenFile{};
  slot->descriptor = descriptor;
  slot->kind = kind;
  slot->access = access;
  slot->sharing = sharing;
  file.id = kFirstHandle + static_cast<int>(slot - slots_.begin());
  return platform::kDosOk;
}

DosError DosFiles::Open(std::string_view name, FileAccess access, platform::FileSharing sharing,
                        platform::FileHandle& file) {
  int flags = O_RDONLY;
  if (access == FileAccess::kWrite) flags = O_WRONLY;
  if (access == FileAccess::kReadWrite) flags = O_RDWR;
  return OpenHost(name, flags, Kind::kBlock, access, sharing, file);
}

DosError DosFiles::Create(std::string_view name, platform::FileHandle& file) {
  // DOS opens a file it creates for reading and writing.
  return OpenHost(name, O_RDWR | O_CREAT | O_TRUNC, Kind::kBlock, FileAccess::kReadWrite,
                  platform::FileSharing::kCompatibility, file);
}

DosError DosFiles::CreateNew(std::string_view name, platform::FileHandle& file) {
  return OpenHost(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, Kind::kBlock,
                  FileAccess::kReadWrite, platform::FileSharing::kCompatibility, file);
}

// A text file is not open for block transfers, and a block file not for lines: both give
// "file not open". Within block files, reading a write-only handle or writing a read-only one
// is refused with "access denied", as DOS refuses it.
DosError DosFiles::Read(platform::FileHandle file, void* buffer, std::size_t size) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->kind != Kind::kBlock) return platform::kFileNotOpen;
  if (open->access == FileAccess::kWrite) return platform::kAccessDenied;
  if (!ReadAll(open->descriptor, static_cast<char*>(buffer), size)) return platform::kDiskReadError;
  return platform::kDosOk;
}

DosError DosFiles::Write(platform::FileHandle file, const void* buffer, std::size_t size) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->kind != Kind::kBlock) return platform::kFileNotOpen;
  if (open->access == FileAccess::kRead) return platform::kAccessDenied;
  open->written = true;
  if (!WriteAll(open->descriptor, static_cast<const char*>(buffer), size)) {
    return platform::kDiskWriteError;
  }
  return platform::kDosOk;
}

DosError DosFiles::Truncate(platform::FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->kind != Kind::kBlock) return platform::kFileNotOpen;
  if (open->access == FileAccess::kRead) return platform::kAccessDenied;
  const off_t here = lseek(open->descriptor, 0, SEEK_CUR);
  if (here < 0 || ftruncate(open->descriptor, here) != 0) return platform::kDiskWriteError;
  return platform::kDosOk;
}

bool DosFiles::WriteOut(OpenFile& open) {
  const bool whole = WriteAll(open.descriptor, open.unwritten.data(), open.unwritten.size());
  open.unwritten.clear();
  return whole;
}

DosError DosFiles::Close(platform::FileHandle& file) {
  OpenFile* open = Find(file);
  if (open == nullptr) return platform::kFileNotOpen;
  const bool wrote = open->access != FileAccess::kRead;
  const bool writtenOut = open->kind != Kind::kTextOut || WriteOut(*open);
  // Closing a record that was written commits it to the disk, so that a file put in another's
  // place right after (the drop record) is whole there even if the machine stops next. A text
  // file (the capture) is a log: it is not worth a disk commit at every close.
  const bool committed =
      writtenOut && (!open->written || fsync(open->descriptor) == 0 || errno == EINVAL);
  const int result = close(open->descriptor);
  // The handle is gone whatever close says; a failure can only mean lost written data.
  const bool failed = !committed || (result != 0 && errno != EINTR);
  *open = OpenFile{};
  file = platform::FileHandle{};
  return failed && wrote ? platform::kDiskWriteError : platform::kDosOk;
}

DosError DosFiles::OpenTextRead(std::string_view name, platform::FileHandle& file) {
  return OpenHost(name, O_RDONLY, Kind::kTextIn, FileAccess::kRead,
                  platform::FileSharing::kCompatibility, file);
}

DosError DosFiles::PeekTextByte(OpenFile& open, int& byte) {
  byte = -1;
  if (open.ended) return platform::kDosOk;
  if (open.next == open.pending.size()) {
    open.pending.resize(kTextReadChunk);
    ssize_t got;
    do {
      got = read(open.descriptor, open.pending.data(), open.pending.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      open.pending.clear();
      open.next = 0;
      return platform::kDiskReadError;
    }
    open.pending.resize(static_cast<std::size_t>(got));
    open.next = 0;
    if (got == 0) {
      open.ended = true;
      return platform::kDosOk;
    }
  }
  const char c = open.pending[open.next];
  if (c == kEndOfFile) {
    open.ended = true;
    return platform::kDosOk;
  }
  byte = static_cast<unsigned char>(c);
  return platform::kDosOk;
}

DosError DosFiles::ReadLine(platform::FileHandle file, std::string& line) {
  line.clear();
  OpenFile* open = Find(file);
  if (open == nullptr || open->kind != Kind::kTextIn) return platform::kFileNotOpen;
  for (;;) {
    int byte;
    if (const DosError error = PeekTextByte(*open, byte)) return error;
    if (byte < 0) return platform::kDosOk;  // the end, also on every later call
    ++open->next;
    if (byte == kCarriageReturn) {
      if (const DosError error = PeekTextByte(*open, byte)) return error;
      if (byte == kLineFeed) ++open->next;
      return platform::kDosOk;
    }
    // Past 255 characters the rest of the line is read and dropped.
    if (line.size() < kMaxLineLength) line += static_cast<char>(byte);
  }
}

DosError DosFiles::OpenTextAppend(std::string_view name, platform::FileHandle& file) {
  platform::FileHandle opened;
  if (const DosError error =
          OpenHost(name, O_RDWR | O_NOFOLLOW, Kind::kTextOut, FileAccess::kReadWrite,
                   platform::FileSharing::kCompatibility, opened)) {
    return error;
  }
  OpenFile& open = *Find(opened);
  const auto fail = [&](DosError error) {
    close(open.descriptor);
    open = OpenFile{};
    return error;
  };

  const off_t end = lseek(open.descriptor, 0, SEEK_END);
  if (end < 0) return fail(platform::kDiskReadError);
  const auto tailSize = std::min<std::size_t>(kAppendTailBytes, static_cast<std::size_t>(end));
  const off_t tailStart = end - static_cast<off_t>(tailSize);
  char tail[kAppendTailBytes];
  if (lseek(open.descriptor, tailStart, SEEK_SET) < 0 ||
      !ReadAll(open.descriptor, tail, tailSize)) {
    return fail(platform::kDiskReadError);
  }
  const char* cut = std::find(tail, tail + tailSize, kEndOfFile);
  if (cut != tail + tailSize &&
      ftruncate(open.descriptor, tailStart + static_cast<off_t>(cut - tail)) != 0) {
    return fail(platform::kDiskWriteError);
  }
  if (lseek(open.descriptor, 0, SEEK_END) < 0) return fail(platform::kDiskReadError);
  file = opened;
  return platform::kDosOk;
}

DosError DosFiles::CreateText(std::string_view name, platform::FileHandle& file) {
  return OpenHost(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, Kind::kTextOut,
                  FileAccess::kWrite, platform::FileSharing::kCompatibility, file);
}

DosError DosFiles::WriteText(platform::FileHandle file, std::string_view text) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->kind != Kind::kTextOut) return platform::kFileNotOpen;
  open->unwritten.insert(open->unwritten.end(), text.begin(), text.end());
  if (open->unwritten.size() >= kTextWriteBuffer && !WriteOut(*open)) {
    return platform::kDiskWriteError;
  }
  return platform::kDosOk;
}

DosError DosFiles::FlushText(platform::FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || open->kind != Kind::kTextOut) return platform::kFileNotOpen;
  return WriteOut(*open) ? platform::kDosOk : platform::kDiskWriteError;
}

DosError DosFiles::GetAttributes(std::string_view name, std::uint8_t& attributes) {
  const HostName host = ResolveDosName(name, drives_, currentDirectory_);
  if (host.error != platform::kDosOk) return host.error;
  struct stat info {};
  if (host.info) {
    info = *host.info;
  } else if (stat(host.path.c_str(), &info) != 0) {
    return FromErrno(errno);
  }
  // The host has no hidden, system or archive bits to offer.
  attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= platform::file_attribute::kDirectory;
  if (IsReadOnly(info)) attributes |= platform::file_attribute::kReadOnly;
  return platform::kDosOk;
}

DosError DosFiles::CanReplace(std::string_view name, bool& replaceable) {
  const HostName host = ResolveDosName(name, drives_, currentDirectory_, NameUse::kNew);
  if (host.error != platform::kDosOk) return host.error;
  const bool folderTakesNames = TakesNames(FolderOf(host.path));
  struct stat info {};
  if (stat(host.path.c_str(), &info) != 0) {
    if (errno != ENOENT) return FromErrno(errno);
    replaceable = folderTakesNames;
    return platform::kDosOk;
  }
  if (S_ISDIR(info.st_mode)) return platform::kAccessDenied;
  // A device or a pipe is not a file that another could stand in for.
  replaceable =
      folderTakesNames && S_ISREG(info.st_mode) && info.st_nlink == 1 && CanGiveOwner(info);
  return platform::kDosOk;
}

DosError DosFiles::Replace(std::string_view from, std::string_view to) {
  const HostName source = ResolveDosName(from, drives_, currentDirectory_);
  if (source.error != platform::kDosOk) return source.error;
  const HostName target = ResolveDosName(to, drives_, currentDirectory_, NameUse::kNew);
  if (target.error != platform::kDosOk) return target.error;

  struct stat info {};
  if (lstat(source.path.c_str(), &info) != 0) return FromErrno(errno);
  // Only a file moves into another's place: not a folder, nor a link that would put whatever it
  // points to there.
  if (!S_ISREG(info.st_mode)) return platform::kAccessDenied;
  if (!TakesNames(FolderOf(source.path)) || !TakesNames(FolderOf(target.path))) {
    return platform::kAccessDenied;
  }
  if (stat(target.path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode) || IsReadOnly(info)) return platform::kAccessDenied;
    if (const DosError error = TakeOwnerAndMode(source.path, info)) return error;
  }
  if (rename(source.path.c_str(), target.path.c_str()) != 0) return FromErrno(errno);
  CommitFolder(FolderOf(target.path));
  return platform::kDosOk;
}

DosError DosFiles::Delete(std::string_view name) {
  // Resolved as a name that may not lead anywhere, so that a link whose file is gone is found.
  const HostName host = ResolveDosName(name, drives_, currentDirectory_, NameUse::kNew);
  if (host.error != platform::kDosOk) return host.error;
  struct stat info {};
  if (lstat(host.path.c_str(), &info) != 0) return FromErrno(errno);
  if (S_ISDIR(info.st_mode) || IsReadOnly(info) || !TakesNames(FolderOf(host.path))) {
    return platform::kAccessDenied;
  }
  if (unlink(host.path.c_str()) != 0) return FromErrno(errno);
  return platform::kDosOk;
}

}  // namespace pc
