// lumbrack-records: the sysop's tool for the node configuration (CONFIG.<node>) and the
// caller's drop file (VQDOOR.<node>): makes them from readable text and shows them as the same
// text, creates, edits and checks them, and converts the drop files other BBSes write
// (DOOR.SYS, DOOR32.SYS, DORINFO1.DEF) into the two records. See tools/commands.h for the
// command lines and tools/record_text.h for the text.
#include <iostream>
#include <string>

#include "tools/commands.h"
#include "tools/record_text.h"
#include "tools/tool_error.h"

int main(int argc, char** argv) {
  const tools::Words words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (words.empty()) {
    std::cerr << tools::kUsage << "\n";
    return tools::kExitError;
  }
  const std::string command = words.front();
  const tools::Words rest(words.begin() + 1, words.end());
  try {
    if (command == "make") return tools::RunMake(rest);
    if (command == "dump") return tools::RunDump(rest);
    if (command == "create") return tools::RunCreate(rest);
    if (command == "edit") return tools::RunEdit(rest);
    if (command == "check") return tools::RunCheck(rest);
    if (command == "convert") return tools::RunConvert(rest);
    tools::Fail(tools::kUsage);
  } catch (const tools::ToolError& error) {
    std::cerr << "lumbrack-records: " << error.what() << "\n";
  } catch (const tools::RecordTextError& error) {
    std::cerr << "lumbrack-records: " << error.what() << "\n";
  }
  return tools::kExitError;
}
