// convert: another BBS's drop file as the door's two records for one node, in a folder of
// the sysop's choice. Prints what the launcher needs: the node and the PC_COM1 value.
#include <iostream>
#include <string>

#include "tools/caller_records.h"
#include "tools/commands.h"
#include "tools/drop_files.h"
#include "tools/record_io.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

constexpr int kLowestNode = 1;
constexpr int kHighestNode = 255;

struct ConvertCommand {
  DropFormat format{};
  std::string path;
  std::optional<int> node;
  std::string outDir;
  ConvertOptions options;
};

int ParseNode(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 3 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const int node = digits ? std::stoi(text) : 0;
  if (node < kLowestNode || node > kHighestNode) {
    Fail("--node \"" + text + "\" is not a node number from 1 to 255");
  }
  return node;
}

ConvertCommand ParseWords(const Words& words) {
  ConvertCommand command;
  Words plain;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool hasValue = i + 1 < words.size();
    if (word == "--node") {
      if (!hasValue) Fail("--node needs a node number");
      command.node = ParseNode(words[++i]);
    } else if (word == "--out") {
      if (!hasValue) Fail("--out needs a folder");
      command.outDir = words[++i];
    } else if (word == "--telnet") {
      command.options.telnet = true;
    } else {
      plain.push_back(word);
    }
  }
  if (plain.size() != 2 || command.outDir.empty()) Fail(kUsage);
  const auto format = DropFormatFromWord(plain[0]);
  if (!format) Fail("\"" + plain[0] + "\" is not door.sys, door32.sys or dorinfo");
  command.format = *format;
  command.path = plain[1];
  return command;
}

int ChooseNode(const ConvertCommand& command, const CallerInfo& caller) {
  if (command.node) return *command.node;
  if (!caller.node) Fail(command.path + " names no node; give --node 1..255");
  if (*caller.node < kLowestNode || *caller.node > kHighestNode) {
    Fail(command.path + " names node " + std::to_string(*caller.node) +
         ", not one from 1 to 255; give --node");
  }
  return *caller.node;
}

}  // namespace

int RunConvert(const Words& words) {
  const ConvertCommand command = ParseWords(words);
  const CallerInfo caller =
      ParseDropFile(command.format, ReadWholeFile(command.path), command.path);
  const int node = ChooseNode(command, caller);
  const NodeRecords records = RecordsForCaller(caller, command.options);

  const std::string suffix = "." + std::to_string(node);
  WriteRecordFile(command.outDir + "/CONFIG" + suffix, records.config);
  WriteRecordFile(command.outDir + "/VQDOOR" + suffix, records.drop);
  for (const std::string& note : records.notes) {
    std::cerr << "lumbrack-records: note: " << note << "\n";
  }
  std::cout << "node=" << node << "\nPC_COM1=" << records.line << "\n";
  return kExitOk;
}

}  // namespace tools
