/*
 * Passes each file operation on to files_ and notes what was tried, on which name and with what
 * result. Operations on a handle carry no name, so names_ remembers the one each handle was opened
 * by. Notes are put into words only on request: LastFailure describes last_, FailureWith describes
 * lastFailed_. The wording resolves the DOS name and looks at the host's folders at that moment,
 * not at the time of the failure.
 */
#include "pc/dos/noted_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "pc/charset/ascii_case.h"
#include "pc/dos/dos_names.h"

namespace pc {
namespace {

using platform::DosError;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// For host paths, which use '/' alone: "/srv/a.txt" gives "/srv", "/a.txt" gives "/", and a bare
// "a.txt" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be
// examined, for whatever reason, counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Described deals with "file not found" and "path not found" before it comes here, so those two
// have no text of their own.
const char* WhatWentWrong(DosError error) {
  switch (error) {
    case platform::kAccessDenied:
      return "access denied";
    case platform::kTooManyOpenFiles:
      return "too many files open";
    case platform::kNotEnoughMemory:
      return "not enough memory";
    case platform::kFileExists:
      return "something of that name is there already";
    case platform::kDiskReadError:
      return "read short: the file ends too early or the disk failed";
    case platform::kDiskWriteError:
      return "write short: the disk is full or failed";
    case platform::kFileNotOpen:
    case platform::kInvalidHandle:
      return "the file is not open";
    default:
      return "it failed";
  }
}

}  // namespace

// files_ is held by reference and must outlive this object; the drives and the current directory
// are its own copies.
NotedFiles::NotedFiles(platform::Files& files, std::map<char, std::string> drives,
                       std::string currentDirectory)
    : files_(files), drives_(std::move(drives)), currentDirectory_(std::move(currentDirectory)) {}

DosError NotedFiles::Note(Operation operation, std::string_view name, DosError error,
                          std::string_view other) {
  // In place: every read and write of the program comes through here, and the strings keep
  // their room from one operation to the next.
  last_.operation = operation;
  last_.name.assign(name);
  last_.other.assign(other);
  last_.error = error;
  // A success leaves lastFailed_ as it was, so it can be older than last_.
  if (error != platform::kDosOk) lastFailed_ = last_;
  return error;
}

// The handle comes by reference because its id is set by the open call, which has run by the time
// this body starts. A reused id simply gets the new name; a failed open leaves names_ alone.
DosError NotedFiles::NoteOpen(std::string_view name, platform::FileHandle& file, DosError error,
                              Operation operation) {
  if (error == platform::kDosOk) names_[file.id] = std::string(name);
  return Note(operation, name, error);
}

namespace {

// A name in the process's own directory resolves to the host's relative path; the sysop is told
// where that is.
std::string Absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> folder(4096);
  // getcwd fails when the folder is gone or its path does not fit the buffer; the relative path is
  // then the best answer left.
  if (getcwd(folder.data(), folder.size()) == nullptr) return path;
  return std::string(folder.data()) + "/" + path;
}

}  // namespace

std::string NotedFiles::NameOf(platform::FileHandle file) const {
  const auto found = names_.find(file.id);
  // A handle that was not opened through this object, or is closed already, gets a made-up name
  // such as "handle 7". Described recognises it by that beginning, so the two must change
  // together.
  return found == names_.end() ? "handle " + std::to_string(file.id) : found->second;
}

std::string NotedFiles::HostPath(std::string_view name) const {
  const HostName host = ResolveDosName(name, drives_, currentDirectory_, NameUse::kNew);
  // A name that does not resolve is shown as the program gave it.
  return host.error == platform::kDosOk ? Absolute(host.path) : std::string(name);
}

// The first folder on the way to `name` that is not there, found by following the name's
// folders one by one from its start.
std::string NotedFiles::MissingOnTheWay(std::string_view name) const {
  std::string head;
  // The name ends at its first NUL; without one, find returns npos and substr keeps everything.
  std::string_view rest = name.substr(0, name.find('\0'));
  if (rest.size() >= 2 && rest[1] == ':') {
    // The map is searched by capital letter, so "c:" and "C:" find the same entry, and its keys
    // must be capitals.
    const char drive = AsciiUpper(rest[0]);
    const auto folder = drives_.find(drive);
    if (folder == drives_.end() || folder->second.empty()) {
      return std::string("no folder behind drive ") + drive + ": (PC_DRIVE_" + drive +
             " is not set)";
    }
    if (!IsFolder(folder->second))
      return "no folder " + folder->second + " for drive " + drive + ":";
    head = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  // "C:\DATA\X.TXT" leaves the head "C:\" and the parts DATA and X.TXT; "DATA\X.TXT" leaves an
  // empty head. Repeated separators make no empty parts.
  if (!rest.empty() && IsSeparator(rest.front())) head += '\\';
  std::vector<std::string_view> folders;
  for (std::size_t start = 0; start < rest.size();) {
    if (IsSeparator(rest[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    folders.push_back(rest.substr(start, end - start));
    start = end;
  }
  if (!folders.empty()) folders.pop_back();  // the file's own name
  std::string prefix = head;
  std::string reached = HostPath(head.empty() ? "." : head);
  // For "C:\DATA\OLD\X.TXT" with only DATA present, the first round sets reached to DATA's host
  // path. The second fails to resolve "C:\DATA\OLD" and reports no folder OLD in that path.
  for (const std::string_view folder : folders) {
    if (!prefix.empty() && !IsSeparator(prefix.back())) prefix += '\\';
    prefix += folder;
    const HostName host = ResolveDosName(prefix, drives_, currentDirectory_);
    if (host.error != platform::kDosOk) {
      return "no folder " + std::string(folder) + " in " + reached;
    }
    if (!IsFolder(host.path)) return Absolute(host.path) + " is not a folder";
    reached = Absolute(host.path);
  }
  // Comes up when every folder is there by now, or when the name has none to follow.
  return "a folder on the way is missing";
}

std::optional<NotedFiles::Failure> NotedFiles::FailureWith(DosError error) const {
  // Before any failure the stored error is kDosOk; asking for that passes this test, and Described
  // then returns nothing.
  if (lastFailed_.error != error) return std::nullopt;
  return Described(lastFailed_);
}

std::optional<NotedFiles::Failure> NotedFiles::Described(const Noted& noted) const {
  if (noted.error == platform::kDosOk) return std::nullopt;
  const std::string& name = noted.name;
  // These two errors are told by place alone, whatever the operation was: a failed delete also
  // reads "not found in" and the folder.
  if (noted.error == platform::kFileNotFound) {
    return Failure{name, "not found in " + FolderOf(HostPath(name))};
  }
  if (noted.error == platform::kPathNotFound) return Failure{name, MissingOnTheWay(name)};
  std::string doing;
  switch (noted.operation) {
    case Operation::kOpening:
      doing = "opening";
      break;
    case Operation::kOpeningToWrite:
      doing = "opening for writing";
      break;
    case Operation::kOpeningToReadAndWrite:
      doing = "opening for reading and writing";
      break;
    case Operation::kCreating:
      doing = "creating";
      break;
    case Operation::kReading:
      doing = "reading";
      break;
    case Operation::kWriting:
      doing = "writing";
      break;
    case Operation::kClosing:
      doing = "closing";
      break;
    case Operation::kLookingUp:
      doing = "looking up";
      break;
    case Operation::kReplacing:
      // The noted name is the target, so this reads "putting A.TMP in the place of", then the host
      // path of A.DAT.
      doing = "putting " + noted.other + " in the place of";
      break;
    case Operation::kRemoving:
      doing = "removing";
      break;
  }
  // A made-up handle name has no host path, so the text is just "reading: the file is not open".
  const bool handleOnly = name.starts_with("handle ");
  return Failure{
      name, doing + (handleOnly ? "" : " " + HostPath(name)) + ": " + WhatWentWrong(noted.error)};
}

DosError NotedFiles::Open(std::string_view name, platform::FileAccess access,
                          platform::FileSharing sharing, platform::FileHandle& file) {
  Operation operation = Operation::kOpeningToReadAndWrite;
  if (access == platform::FileAccess::kRead) operation = Operation::kOpening;
  if (access == platform::FileAccess::kWrite) operation = Operation::kOpeningToWrite;
  return NoteOpen(name, file, files_.Open(name, access, sharing, file), operation);
}

DosError NotedFiles::Create(std::string_view name, platform::FileHandle& file) {
  return NoteOpen(name, file, files_.Create(name, file), Operation::kCreating);
}

DosError NotedFiles::CreateNew(std::string_view name, platform::FileHandle& file) {
  return NoteOpen(name, file, files_.CreateNew(name, file), Operation::kCreating);
}

DosError NotedFiles::Read(platform::FileHandle file, void* buffer, std::size_t size) {
  // The handle is passed by value, so its name is found whichever argument is evaluated first.
  return Note(Operation::kReading, NameOf(file), files_.Read(file, buffer, size));
}

DosError NotedFiles::Write(platform::FileHandle file, const void* buffer, std::size_t size) {
  return Note(Operation::kWriting, NameOf(file), files_.Write(file, buffer, size));
}

DosError NotedFiles::Truncate(platform::FileHandle file) {
  // Truncating and flushing are noted as writing, and a failure reads that way.
  return Note(Operation::kWriting, NameOf(file), files_.Truncate(file));
}

DosError NotedFiles::Close(platform::FileHandle& file) {
  // Name and id are copied first, since Close may change the handle. The name is forgotten only
  // once the handle is no longer open; a failed close that leaves it open keeps the name for later
  // notes.
  const std::string name = NameOf(file);
  const int id = file.id;
  const DosError error = files_.Close(file);
  if (!file.IsOpen()) names_.erase(id);
  return Note(Operation::kClosing, name, error);
}

DosError NotedFiles::OpenTextRead(std::string_view name, platform::FileHandle& file) {
  return NoteOpen(name, file, files_.OpenTextRead(name, file), Operation::kOpening);
}

DosError NotedFiles::ReadLine(platform::FileHandle file, std::string& line) {
  return Note(Operation::kReading, NameOf(file), files_.ReadLine(file, line));
}

DosError NotedFiles::OpenTextAppend(std::string_view name, platform::FileHandle& file) {
  return NoteOpen(name, file, files_.OpenTextAppend(name, file), Operation::kOpeningToWrite);
}

DosError NotedFiles::CreateText(std::string_view name, platform::FileHandle& file) {
  return NoteOpen(name, file, files_.CreateText(name, file), Operation::kCreating);
}

DosError NotedFiles::WriteText(platform::FileHandle file, std::string_view text) {
  return Note(Operation::kWriting, NameOf(file), files_.WriteText(file, text));
}

DosError NotedFiles::FlushText(platform::FileHandle file) {
  return Note(Operation::kWriting, NameOf(file), files_.FlushText(file));
}

DosError NotedFiles::GetAttributes(std::string_view name, std::uint8_t& attributes) {
  return Note(Operation::kLookingUp, name, files_.GetAttributes(name, attributes));
}

DosError NotedFiles::CanReplace(std::string_view name, bool& replaceable) {
  // Only the error is noted: a plain "no" in `replaceable` is an answer, not a failure.
  return Note(Operation::kLookingUp, name, files_.CanReplace(name, replaceable));
}

DosError NotedFiles::Replace(std::string_view from, std::string_view to) {
  // The order turns round here: `to` is the name noted, `from` the other file.
  return Note(Operation::kReplacing, to, files_.Replace(from, to), from);
}

DosError NotedFiles::Delete(std::string_view name) {
  return Note(Operation::kRemoving, name, files_.Delete(name));
}

}  // namespace pc
