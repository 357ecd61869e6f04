// create: a new record from the defaults of a new node, with fields given on the command line;
// edit: fields of an existing record changed in place.
#include <string>

#include "kit/records.h"
#include "tools/commands.h"
#include "tools/default_records.h"
#include "tools/record_io.h"
#include "tools/record_text.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

// The field=value words as record text, one a line. A word holding a line end would smuggle in
// a second line, so it is refused.
std::string FieldText(const Words& assignments) {
  std::string text;
  for (const std::string& word : assignments) {
    if (word.find('=') == std::string::npos) Fail("expected field=value, got \"" + word + "\"");
    if (word.find_first_of("\r\n") != std::string::npos) {
      Fail("a field=value word may not hold a line end");
    }
    text += word + "\n";
  }
  return text;
}

template <class Record>
void ApplyAndWrite(Record record, const Words& assignments, const std::string& path) {
  try {
    ApplyRecordText(record, FieldText(assignments));
  } catch (const RecordTextError& error) {
    // The text's line numbers are the words' positions here.
    const std::string message = error.what();
    Fail("field=value word " + message.substr(message.find(' ') + 1));
  }
  WriteRecordFile(path, record);
}

}  // namespace

int RunCreate(const Words& words) {
  if (words.size() < 2) Fail(kUsage);
  const auto kind = KindFromWord(words[0]);
  if (!kind) Fail(kUsage);
  const std::string& path = words[1];
  if (FileExists(path)) Fail(path + " already exists; edit changes an existing record");
  const Words assignments(words.begin() + 2, words.end());
  if (*kind == RecordKind::kConfig) {
    ApplyAndWrite(NewNodeConfig(), assignments, path);
  } else {
    ApplyAndWrite(NewDropRecord(), assignments, path);
  }
  return kExitOk;
}

int RunEdit(const Words& words) {
  Words plain = words;
  const std::optional<RecordKind> option = TakeKindOption(plain);
  if (plain.size() < 2) Fail(kUsage);
  const std::string& path = plain[0];
  const Words assignments(plain.begin() + 1, plain.end());
  if (KindOf(path, option) == RecordKind::kConfig) {
    ApplyAndWrite(ReadRecordFile<kit::NodeConfig>(path), assignments, path);
  } else {
    ApplyAndWrite(ReadRecordFile<kit::DropRecord>(path), assignments, path);
  }
  return kExitOk;
}

}  // namespace tools
