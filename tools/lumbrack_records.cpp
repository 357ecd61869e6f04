// lumbrack-records: makes the node configuration (CONFIG.<node>) and the caller's drop file
// (VQDOOR.<node>) from readable text, and shows them as the same text.
//
//   lumbrack-records make config|drop FILE [--from OLD] < fields.txt
//   lumbrack-records dump config|drop FILE
//
// The text is described in tools/record_text.h. A record starts as zeros, or as the record in
// OLD. Making a record from its dump gives the same bytes.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/records.h"
#include "tools/record_text.h"

namespace {

constexpr int kExitError = 2;

struct ToolError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) {
  throw ToolError{std::move(message)};
}

template <class Record>
Record ReadRecord(const std::string& path, std::string_view kind) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  const std::string contents((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (contents.size() != Record::kSize) {
    Fail(path + " is " + std::to_string(contents.size()) + " bytes; a " + std::string(kind) +
         " record is " + std::to_string(Record::kSize) + " bytes");
  }
  Record record;
  std::copy(contents.begin(), contents.end(), record.bytes.begin());
  return record;
}

template <class Record>
void WriteRecord(const std::string& path, const Record& record) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(record.bytes.data()),
            static_cast<std::streamsize>(record.bytes.size()));
  out.close();
  if (!out) Fail("cannot write " + path);
}

struct Command {
  std::string action;  // make or dump
  std::string kind;    // config or drop
  std::string path;
  std::string from;  // make only: the record to start from
};

constexpr char kUsage[] =
    "usage: lumbrack-records make config|drop FILE [--from OLD] < fields.txt\n"
    "       lumbrack-records dump config|drop FILE";

Command ParseCommand(int argc, char** argv) {
  Command command;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--from") {
      if (i + 1 >= argc) Fail("--from needs a file");
      command.from = argv[++i];
    } else {
      words.push_back(word);
    }
  }
  if (words.size() != 3) Fail(kUsage);
  command.action = words[0];
  command.kind = words[1];
  command.path = words[2];
  if (command.action != "make" && command.action != "dump") Fail(kUsage);
  if (command.kind != "config" && command.kind != "drop") Fail(kUsage);
  if (command.action == "dump" && !command.from.empty()) Fail("--from is for make only");
  return command;
}

template <class Record>
void Run(const Command& command) {
  if (command.action == "dump") {
    std::cout << tools::DumpRecordText(ReadRecord<Record>(command.path, command.kind));
    return;
  }
  Record record;
  if (!command.from.empty()) record = ReadRecord<Record>(command.from, command.kind);
  const std::string text((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
  tools::ApplyRecordText(record, text);
  WriteRecord(command.path, record);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Command command = ParseCommand(argc, argv);
    if (command.kind == "config") {
      Run<kit::NodeConfig>(command);
    } else {
      Run<kit::DropRecord>(command);
    }
  } catch (const ToolError& error) {
    std::cerr << "lumbrack-records: " << error.message << "\n";
    return kExitError;
  } catch (const tools::RecordTextError& error) {
    std::cerr << "lumbrack-records: " << error.what() << "\n";
    return kExitError;
  }
  return 0;
}
