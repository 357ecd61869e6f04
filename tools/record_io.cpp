/*
 * Moves records between files and memory and works out which of the two records a file holds.
 * TakeKindOption strips the option from the command words, and KindOf then uses it or falls back
 * on the file name. Reading checks the file's size before its bytes are copied into the record,
 * and writing goes through a neighbouring file and a rename. Failed reads and writes end in a
 * ToolError, while the kind lookups from a word or a file name return no value and leave the
 * decision to the caller.
 */
#include "tools/record_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "tools/tool_error.h"

namespace tools {
namespace {

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Only ASCII letters are folded, so the result does not depend on the locale. The length test
// comes first because std::equal reads as many characters of text as prefix has.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return upper(a) == upper(b);
  });
}

}  // namespace

std::optional<RecordKind> KindFromWord(std::string_view word) {
  if (word == "config") return RecordKind::kConfig;
  if (word == "drop") return RecordKind::kDrop;
  return std::nullopt;
}

std::optional<RecordKind> KindFromFileName(std::string_view path) {
  const std::string name = BaseName(path);
  if (StartsWithIgnoringCase(name, "CONFIG.")) return RecordKind::kConfig;
  if (StartsWithIgnoringCase(name, "VQDOOR.")) return RecordKind::kDrop;
  return std::nullopt;
}

std::string KindWord(RecordKind kind) {
  return kind == RecordKind::kConfig ? "config" : "drop";
}

std::optional<RecordKind> TakeKindOption(std::vector<std::string>& words) {
  std::optional<RecordKind> kind;
  // erase returns the word after the removed pair, so the loop steps forward itself only when
  // nothing was removed: "--kind drop X" leaves "X". With the option given twice, the last one
  // wins.
  for (auto it = words.begin(); it != words.end();) {
    if (*it != "--kind") {
      ++it;
      continue;
    }
    if (it + 1 == words.end() || !(kind = KindFromWord(*(it + 1)))) {
      Fail("--kind needs config or drop");
    }
    it = words.erase(it, it + 2);
  }
  return kind;
}

RecordKind KindOf(const std::string& path, std::optional<RecordKind> option) {
  if (option) return *option;
  if (auto kind = KindFromFileName(path)) return *kind;
  Fail(path + " is neither CONFIG.<node> nor VQDOOR.<node>; say --kind config|drop");
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail("cannot read " + path);
  return contents;
}

std::string ReadSmallFile(const std::string& path, std::size_t largest, const std::string& what) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    Fail("no " + what + " " + path + ": " + std::strerror(errno));
  }
  // The type is checked before the open, since opening a pipe that has no writer would block.
  if (!S_ISREG(status.st_mode)) Fail(what + " " + path + " is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path + ": " + std::strerror(errno));
  // One byte more than allowed is asked for. With a limit of 65536, a file of that size fits, and
  // a larger one shows itself by its 65537th byte without being read whole.
  std::string contents(largest + 1, '\0');
  in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
  // A file shorter than the buffer sets the end and fail bits, which is the normal case here, so
  // only bad counts as a failure.
  if (in.bad()) Fail("cannot read " + path);
  contents.resize(static_cast<std::size_t>(in.gcount()));
  if (contents.size() > largest) {
    Fail(what + " " + path + " is larger than " + std::to_string(largest) + " bytes");
  }
  return contents;
}

std::string ReadDropFile(const std::string& path) {
  return ReadSmallFile(path, kLargestDropFile, "drop file");
}

bool FileExists(const std::string& path) {
  return std::ifstream(path).good();
}

template <class Record>
Record ReadRecordFile(const std::string& path) {
  const std::string contents = ReadWholeFile(path);
  // The copy below has no bound of its own, so a file of another size must be refused first.
  if (contents.size() != Record::kSize) {
    const std::string kind = std::is_same_v<Record, kit::NodeConfig> ? "config" : "drop";
    Fail(path + " is " + std::to_string(contents.size()) + " bytes; a " + kind + " record is " +
         std::to_string(Record::kSize) + " bytes");
  }
  Record record;
  std::copy(contents.begin(), contents.end(), record.bytes.begin());
  return record;
}

template <class Record>
void WriteRecordFile(const std::string& path, const Record& record) {
  const std::string fresh = path + ".new";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(record.bytes.data()),
              static_cast<std::streamsize>(record.bytes.size()));
    // Closing flushes the buffered bytes, so a full disk shows up in the test below, before the
    // rename.
    out.close();
    if (!out) {
      // remove may change errno, so the reason is saved first.
      const std::string reason = std::strerror(errno);
      std::remove(fresh.c_str());
      Fail("cannot write " + path + ": " + reason);
    }
  }
  if (std::rename(fresh.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(fresh.c_str());
    Fail("cannot write " + path + ": " + reason);
  }
}

// The header only declares the templates; these lines make the versions that other files link to.
// A further record type needs its own pair.
template kit::NodeConfig ReadRecordFile<kit::NodeConfig>(const std::string&);
template kit::DropRecord ReadRecordFile<kit::DropRecord>(const std::string&);
template void WriteRecordFile<kit::NodeConfig>(const std::string&, const kit::NodeConfig&);
template void WriteRecordFile<kit::DropRecord>(const std::string&, const kit::DropRecord&);

}  // namespace tools
