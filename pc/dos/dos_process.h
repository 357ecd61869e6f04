// The running program as DOS shows it: command line, environment, ending, exit procedures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"

namespace pc {

class NotedFiles;

class DosProcess final : public platform::Process {
 public:
  // Lines for standard error kept at most, whatever the program writes.
  static constexpr std::size_t kMostStandardErrorLines = 8;

  // `arguments` without the program's name; `environment` as "NAME=value" entries. The console
  // receives the I/O error stop's report; `files`, when given, names the file operation that
  // failed in what standard error hears.
  DosProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
             platform::Console& console, const NotedFiles* files = nullptr);

  int ArgumentCount() override;
  // "" for an index outside 1..ArgumentCount (the program's own name, 0, is not known here).
  std::string Argument(int index) override;
  // The first entry whose name, in capitals, is the asked name in capitals.
  std::string Environment(std::string_view name) override;

  // Throws platform::ProgramEnd; whoever catches it calls RunExitChain.
  [[noreturn]] void Exit(int exitCode) override;
  // Writes "I/O error N: <what>" as one line, on a fresh line when the cursor is not in
  // column 1, then Exit(N). Standard error hears which file, where and how ("kelvo.src: not
  // found in /srv/bbs/door (DOS error 2)").
  [[noreturn]] void IoErrorStop(int errorNumber) override;
  // Kept, in UTF-8, until the machine can write it (a terminal's screen would cover it); when
  // the program's last file operation failed, what failed is added in brackets.
  void WriteStandardError(std::string_view line) override;
  // The lines standard error is to hear, each without its line end; taking them clears them.
  std::vector<std::string> TakeStandardErrorLines();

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
  void KeepStandardErrorLine(std::string line);

  platform::Console& console_;
  const NotedFiles* files_;
  platform::ExitProcedure exitProc_;
  std::vector<std::string> standardError_;
};

}  // namespace pc
