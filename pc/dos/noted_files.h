// The program's file operations, noted on their way to the DOS file layer, so that an end
// through a failed one can say in plain words which file it was, where on the host, what the
// program was doing and how it failed: "kelvo.src: not found in /srv/bbs/door".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace pc {

class NotedFiles final : public platform::Files {
 public:
  // `drives` and `currentDirectory` as the DOS layer behind `files` has them, to name the host
  // path behind a DOS name.
  NotedFiles(platform::Files& files, std::map<char, std::string> drives,
             std::string currentDirectory);

  struct Failure {
    std::string name;  // the DOS name, as the program gave it
    std::string what;  // what was done where, and how it failed: "not found in /srv/bbs"
  };
  // The last operation, when it failed; nothing when it worked.
  std::optional<Failure> LastFailure() const { return Described(last_); }
  // The latest operation that failed with `error`, whatever came after it (a program cleans
  // up before it stops); nothing when the latest failure was another.
  std::optional<Failure> FailureWith(platform::DosError error) const;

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
  platform::DosError Replace(std::string_view from, std::string_view to) override;
  platform::DosError Delete(std::string_view name) override;

 private:
  enum class Operation : std::uint8_t {
    kOpening,
    kOpeningToWrite,
    kOpeningToReadAndWrite,
    kCreating,
    kReading,
    kWriting,
    kClosing,
    kLookingUp,
    kReplacing,
    kRemoving,
  };
  struct Noted {
    Operation operation = Operation::kOpening;
    std::string name;   // the DOS name, as the program gave it
    std::string other;  // Replace: the file put in the name's place
    platform::DosError error = platform::kDosOk;
  };

  platform::DosError Note(Operation operation, std::string_view name, platform::DosError error,
                          std::string_view other = {});
  std::optional<Failure> Described(const Noted& noted) const;
  platform::DosError NoteOpen(std::string_view name, platform::FileHandle& file,
                              platform::DosError error, Operation operation);
  std::string NameOf(platform::FileHandle file) const;
  // The host path behind a DOS name, or what is missing on the way to it.
  std::string HostPath(std::string_view name) const;
  std::string MissingOnTheWay(std::string_view name) const;

  platform::Files& files_;
  std::map<char, std::string> drives_;
  std::string currentDirectory_;
  std::map<int, std::string> names_;  // open handle -> the name it was opened by
  Noted last_;
  Noted lastFailed_;
};

}  // namespace pc
