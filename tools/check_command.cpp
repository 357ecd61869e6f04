// check: a record file looked over, one line per finding; exit 1 when any is a fault.
#include <algorithm>
#include <iostream>
#include <string>

#include "kit/records.h"
#include "tools/commands.h"
#include "tools/message_check.h"
#include "tools/record_check.h"
#include "tools/record_io.h"
#include "tools/tool_error.h"

namespace tools {
namespace {

constexpr int kHighestNode = 255;

// The node in CONFIG.<node> or VQDOOR.<node>, written as the door writes it: decimal, no
// leading zeros, 1 to 255. A file named otherwise is not checked for it.
std::optional<Finding> CheckNodeInName(const std::string& path) {
  if (!KindFromFileName(path)) return std::nullopt;
  const std::string suffix = path.substr(path.find_last_of('.') + 1);
  const bool digits =
      !suffix.empty() && suffix.size() <= 3 &&
      std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits && suffix[0] != '0' && std::stoi(suffix) <= kHighestNode) return std::nullopt;
  return Finding{true, "file name",
                 "\"." + suffix +
                     "\" is not a node number: the door looks for the node in "
                     "decimal, 1 to 255, without leading zeros"};
}

template <class Record>
std::vector<Finding> CheckFile(const std::string& path, const std::string& bytes) {
  std::vector<Finding> findings;
  if (auto node = CheckNodeInName(path)) findings.push_back(*node);
  if (bytes.size() != Record::kSize) {
    findings.push_back({true, "size",
                        std::to_string(bytes.size()) + " bytes; the record is " +
                            std::to_string(Record::kSize) + " bytes"});
    // A longer file is read up to the record's size, so its fields can still be looked at.
    if (bytes.size() < Record::kSize) return findings;
  }
  Record record;
  std::copy_n(bytes.begin(), Record::kSize, record.bytes.begin());
  const std::vector<Finding> fields = CheckRecord(record);
  findings.insert(findings.end(), fields.begin(), fields.end());
  return findings;
}

// Takes "--kind message" out of the words: the file is the door's message, not a record.
bool TakeMessageKind(Words& words) {
  const auto kind = std::adjacent_find(
      words.begin(), words.end(),
      [](const auto& a, const auto& b) { return a == "--kind" && b == "message"; });
  if (kind == words.end()) return false;
  words.erase(kind, kind + 2);
  return true;
}

bool IsMessageFileName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return name == "kelvo.src";
}

int CheckMessageFile(const std::string& path) {
  const std::vector<Finding> findings =
      CheckMessage(ReadSmallFile(path, kLargestMessageFile, "message file"));
  for (const Finding& finding : findings) {
    std::cout << path << ": warning: " << finding.field << ": " << finding.message << "\n";
  }
  if (findings.empty()) {
    std::cout << path << ": a sound message file\n";
  } else {
    std::cout << path << ": " << findings.size()
              << (findings.size() == 1 ? " warning" : " warnings")
              << "; the door shows it all the same\n";
  }
  return kExitOk;
}

}  // namespace

int RunCheck(const Words& words) {
  Words plain = words;
  const bool message = TakeMessageKind(plain);
  const std::optional<RecordKind> option = message ? std::nullopt : TakeKindOption(plain);
  if (plain.size() != 1) Fail(kUsage);
  const std::string& path = plain[0];
  if (message || (!option && IsMessageFileName(path))) return CheckMessageFile(path);
  const RecordKind kind = KindOf(path, option);
  const std::string bytes = ReadWholeFile(path);
  const std::vector<Finding> findings = kind == RecordKind::kConfig
                                            ? CheckFile<kit::NodeConfig>(path, bytes)
                                            : CheckFile<kit::DropRecord>(path, bytes);
  int faults = 0;
  for (const Finding& finding : findings) {
    std::cout << path << ": " << (finding.fault ? "" : "warning: ") << finding.field << ": "
              << finding.message << "\n";
    if (finding.fault) ++faults;
  }
  if (faults == 0) {
    std::cout << path << ": a sound " << KindWord(kind) << " record\n";
    return kExitOk;
  }
  std::cout << path << ": " << faults << (faults == 1 ? " fault" : " faults") << "\n";
  return kExitFaults;
}

}  // namespace tools
