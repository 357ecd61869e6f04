// The running program as DOS shows it: command line, environment, ending, exit procedures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"

namespace pc {

class DosProcess final : public platform::Process {
 public:
  // `arguments` without the program's name; `environment` as "NAME=value" entries. The console
  // receives the I/O error stop's report.
  DosProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
             platform::Console& console);

  int ArgumentCount() override;
  // "" for an index outside 1..ArgumentCount (the program's own name, 0, is not known here).
  std::string Argument(int index) override;
  // The first entry whose name, in capitals, is the asked name in capitals.
  std::string Environment(std::string_view name) override;

  // Throws platform::ProgramEnd; whoever catches it calls RunExitChain.
  [[noreturn]] void Exit(int exitCode) override;
  // Writes "I/O error N: <what>" as one line, on a fresh line when the cursor is not in
  // column 1, then Exit(N).
  [[noreturn]] void IoErrorStop(int errorNumber) override;

  platform::ExitProcedure GetExitProc() override { return exitProc_; }
  void SetExitProc(platform::ExitProcedure procedure) override { exitProc_ = procedure; }

  // Calls the head of the chain, after clearing it, until the chain is empty. A procedure that
  // ends the program (Exit or the I/O error stop) replaces the exit code, and the rest of the
  // chain still runs. Returns the final exit code.
  int RunExitChain(int exitCode);

  // The report line of the I/O error stop, without the line end.
  static std::string IoErrorText(int errorNumber);

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  platform::Console& console_;
  platform::ExitProcedure exitProc_;
};

}  // namespace pc
