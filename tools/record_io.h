// Reading and writing the two records as whole files, and telling which record a file holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/records.h"

namespace tools {

enum class RecordKind { kConfig, kDrop };

// "config" or "drop".
std::optional<RecordKind> KindFromWord(std::string_view word);
// CONFIG.<anything> or VQDOOR.<anything>, in any letter case, in any folder.
std::optional<RecordKind> KindFromFileName(std::string_view path);
std::string KindWord(RecordKind kind);
// Takes "--kind config|drop" out of the words, the rest staying in order; the kind of the
// record at `path` is then that option's, or else the one its file name says.
std::optional<RecordKind> TakeKindOption(std::vector<std::string>& words);
RecordKind KindOf(const std::string& path, std::optional<RecordKind> option);

// The file's bytes; fails when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// A drop file's bytes: a regular file of at most kLargestDropFile bytes (a device or a pipe
// named as one would never end, and no drop file is that large).
inline constexpr std::size_t kLargestDropFile = 64 * 1024;
std::string ReadDropFile(const std::string& path);
// The bytes of a small regular file of the sysop's (a message, a settings file); `what` names
// it in messages.
std::string ReadSmallFile(const std::string& path, std::size_t largest, const std::string& what);
bool FileExists(const std::string& path);

// The record in the file, which must be exactly the record's size.
template <class Record>
Record ReadRecordFile(const std::string& path);

// Writes the record as the whole file. The bytes go to a new file beside it first, which then
// takes the old one's place, so a failed write never leaves half a record behind.
template <class Record>
void WriteRecordFile(const std::string& path, const Record& record);

}  // namespace tools
