// make: a record from readable text on standard input; dump: a record as that text.
#include <iostream>
#include <iterator>
#include <string>

#include "kit/records.h"
#include "tools/commands.h"
#include "tools/record_io.h"
#include "tools/record_text.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

struct MakeOrDump {
  RecordKind kind;
  std::string path;
  std::string from;  // make only: the record to start from
};

// Takes --from and its file out wherever they stand. The two words left must be the kind and then
// the path, as in "config --from OLD CONFIG.1". A second --from replaces the first.
MakeOrDump ParseWords(const Words& words, bool allowFrom) {
  MakeOrDump parsed{};
  Words plain;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--from") {
      if (!allowFrom) Fail("--from is for make only");
      if (i + 1 >= words.size()) Fail("--from needs a file");
      parsed.from = words[++i];
    } else {
      plain.push_back(words[i]);
    }
  }
  if (plain.size() != 2) Fail(kUsage);
  const auto kind = KindFromWord(plain[0]);
  if (!kind) Fail(kUsage);
  parsed.kind = *kind;
  parsed.path = plain[1];
  return parsed;
}

// Reading the --from record is finished before the write starts, so --from and the path may name
// the same file.
template <class Record>
void Make(const MakeOrDump& command) {
  Record record;
  if (!command.from.empty()) record = ReadRecordFile<Record>(command.from);
  const std::string text((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
  // A bad line throws here, before WriteRecordFile, so the file at the path stays as it was.
  ApplyRecordText(record, text);
  WriteRecordFile(command.path, record);
}

// The text is built whole before any of it is printed, so a file that cannot be opened or has the
// wrong size prints nothing.
template <class Record>
void Dump(const MakeOrDump& command) {
  std::cout << DumpRecordText(ReadRecordFile<Record>(command.path));
}

}  // namespace

int RunMake(const Words& words) {
  const MakeOrDump command = ParseWords(words, true);
  if (command.kind == RecordKind::kConfig) {
    Make<kit::NodeConfig>(command);
  } else {
    Make<kit::DropRecord>(command);
  }
  return kExitOk;
}

int RunDump(const Words& words) {
  const MakeOrDump command = ParseWords(words, false);
  if (command.kind == RecordKind::kConfig) {
    Dump<kit::NodeConfig>(command);
  } else {
    Dump<kit::DropRecord>(command);
  }
  return kExitOk;
}

}  // namespace tools
