// lumbrack-records: the sysop's tool for the node configuration (CONFIG.<node>) and the
// caller's drop file (VQDOOR.<node>): makes them from readable text and shows them as the same
// text, creates, edits and checks them, and converts the drop files other BBSes write
// (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF) into the two records. See tools/commands.h for the
// command lines and tools/record_text.h for the text.
#include <iostream>
#include <string>

#include "tools/commands.h"
#include "tools/record_text.h"
#include "tools/tool_error.h"

namespace {

constexpr char kHelp[] =
    "\n"
    "Makes, shows, edits and checks the door's records: the node configuration CONFIG.<node>\n"
    "and the caller's drop file VQDOOR.<node>; converts a DOOR.SYS, DOOR32.SYS or DORINFOn.DEF\n"
    "into both.\n"
    "\n"
    "  make      a record from field=value lines on standard input\n"
    "  dump      a record as field=value lines\n"
    "  create    a new record from a working node's defaults and the fields given\n"
    "  edit      the fields given, changed in place\n"
    "  check     the record's faults and warnings; exit code 1 when it has a fault; or the\n"
    "            warnings for the message file kelvo.src (--kind message)\n"
    "  convert   another BBS's drop file as CONFIG.<node> and VQDOOR.<node> in DIR; prints\n"
    "            node=N and the PC_COM1 value the caller's line needs\n"
    "\n"
    "Exit codes: 0 done, 1 check found a fault, 2 the command could not be carried out.\n"
    "See lumbrack-records(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Words words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (words.empty()) {
    std::cerr << tools::kUsage << "\n";
    return tools::kExitError;
  }
  const std::string command = words.front();
  if (command == "--help" || command == "-h") {
    std::cout << tools::kUsage << "\n" << kHelp;
    return tools::kExitOk;
  }
  if (command == "--version") {
    std::cout << "lumbrack-records " << LUMBRACK_VERSION << "\n";
    return tools::kExitOk;
  }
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
