// convert: another BBS's drop file as the door's two records for one node, in a folder of
// the sysop's choice. Prints what the launcher needs: the node and the PC_COM1 value.
#include <sys/stat.h>

#include <iostream>
#include <string>

#include "tools/caller_records.h"
#include "tools/commands.h"
#include "tools/drop_files.h"
#include "tools/printable_text.h"
#include "tools/record_io.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

// What the words asked for. An unset `node` leaves the choice to the drop file, and an empty
// `outDir` means that --out was not given.
struct ConvertCommand {
  DropFormat format{};
  std::string path;
  std::optional<int> node;
  std::string outDir;
  LineOptions line;
};

ConvertCommand ParseWords(const Words& words) {
  ConvertCommand command;
  Words plain;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // An option takes the next word as its value whatever it looks like, and ++i then steps over
    // it.
    const bool hasValue = i + 1 < words.size();
    if (word == "--node") {
      if (!hasValue) Fail("--node needs a node number");
      command.node = ParseNodeWord(words[++i]);
    } else if (word == "--out") {
      if (!hasValue) Fail("--out needs a folder");
      command.outDir = words[++i];
    } else if (word == "--telnet") {
      // --telnet and --raw set the same field, so the later one wins.
      command.line.telnet = TelnetMode::kNegotiate;
    } else if (word == "--raw") {
      command.line.telnet = TelnetMode::kRaw;
    } else if (word == "--line") {
      if (!hasValue) Fail("--line needs a PC_COM1 value");
      command.line.line = words[++i];
    } else if (word == "--utf8") {
      command.line.utf8 = true;
    } else {
      plain.push_back(word);
    }
  }
  // Unknown options land in `plain` too, so a mistyped one makes the count wrong and brings up the
  // usage.
  if (plain.size() != 2 || command.outDir.empty()) Fail(kUsage);
  const auto format = DropFormatFromWord(plain[0]);
  if (!format) Fail("\"" + plain[0] + "\" is not door.sys, door32.sys or dorinfo");
  command.format = *format;
  command.path = plain[1];
  return command;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int RunConvert(const Words& words) {
  const ConvertCommand command = ParseWords(words);
  if (!IsFolder(command.outDir)) Fail("--out " + command.outDir + ": there is no such folder");
  const CallerInfo caller = ParseDropFile(command.format, ReadDropFile(command.path), command.path);
  NodeRecords records = RecordsForCaller(caller);
  // Holds the records by reference, so it also prints notes added after this point.
  const auto printNotes = [&records] {
    for (const std::string& note : records.notes) {
      std::cerr << "lumbrack-records: note: " << PrintableText(note) << "\n";
    }
  };
  int node = 0;
  std::string line;
  // Node and line are both settled before anything is written, so a refusal here leaves the folder
  // as it was.
  try {
    node = NodeForCaller(caller, command.node, MissingNode::kRefuse, command.path, records.notes);
    line = LineForCaller(caller, command.line, records.notes);
  } catch (const ToolError&) {
    printNotes();  // they may say why
    throw;
  }

  // Plain decimal without leading zeros, as in CONFIG.7, which is the form the check command
  // expects.
  const std::string suffix = "." + std::to_string(node);
  WriteRecordFile(command.outDir + "/CONFIG" + suffix, records.config);
  WriteRecordFile(command.outDir + "/VQDOOR" + suffix, records.drop);
  printNotes();
  // Only these two lines go to standard output; notes go to standard error, so a launcher can read
  // the result without sorting them out.
  std::cout << "node=" << node << "\nPC_COM1=" << line << "\n";
  return kExitOk;
}

}  // namespace tools
