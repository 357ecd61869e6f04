// The running program as DOS sees it: command line, environment, ending and exit procedures.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// An exit procedure, as on the run time's chain: the entry and the data it belongs to.
struct ExitProcedure {
  void (*entry)(void* context) = nullptr;
  void* context = nullptr;
  explicit operator bool() const { return entry != nullptr; }
};

// Thrown by Process::Exit to unwind the program; the platform catches it at the top, runs the
// exit chain and ends with the code. Nothing else should catch it.
struct ProgramEnd {
  int exitCode;
};

class Process {
 public:
  virtual ~Process() = default;

  // ParamCount and ParamStr(1..n); the program's own name is not counted.
  virtual int ArgumentCount() = 0;
  virtual std::string Argument(int index) = 0;
  // The value of an environment variable, the name matched in capitals; "" when unset.
  virtual std::string Environment(std::string_view name) = 0;

  // Ends the program with this exit code: the exit chain runs, then the program is gone.
  [[noreturn]] virtual void Exit(int exitCode) = 0;
  // The I/O error stop: a one-line report of the error number on the local screen, then Exit
  // with that number. Whoever started the program also hears of it (standard error).
  [[noreturn]] virtual void IoErrorStop(int errorNumber) = 0;
  // One line for whoever started the program (DOS's standard error, handle 2), such as the BBS
  // that keeps it in its log: why the program ends. The text is in the PC character set,
  // without a line end.
  virtual void WriteStandardError(std::string_view line) = 0;

  // The head of the exit chain. A procedure that installs itself keeps the one it found and
  // puts it back when it runs; the run time calls the head until the chain is empty.
  virtual ExitProcedure GetExitProc() = 0;
  virtual void SetExitProc(ExitProcedure procedure) = 0;
};

}  // namespace platform
