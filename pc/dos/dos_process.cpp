/*
 * Serves the command line and the environment from lists held since construction, and carries the
 * program's end as an exception. Exit throws ProgramEnd with the exit code; IoErrorStop first
 * writes its report to the console and then goes through Exit. Whoever catches the exception hands
 * the code to RunExitChain, which runs the exit procedures and returns the code they leave.
 */
#include "pc/dos/dos_process.h"

#include <utility>

#include "pc/charset/ascii_case.h"
#include "platform/dos_error.h"

namespace pc {
namespace {

const char* ErrorDescription(int errorNumber) {
  switch (errorNumber) {
    case platform::kFileNotFound:
      return "file not found";
    case platform::kPathNotFound:
      return "path not found";
    case platform::kTooManyOpenFiles:
      return "too many open files";
    case platform::kAccessDenied:
      return "access denied";
    case platform::kInvalidHandle:
      return "invalid file handle";
    case platform::kNotEnoughMemory:
      return "not enough memory";
    case platform::kInvalidDrive:
      return "invalid drive";
    case platform::kFileExists:
      return "file exists";
    case platform::kDiskReadError:
      return "disk read error";
    case platform::kDiskWriteError:
      return "disk write error";
    case platform::kFileNotOpen:
      return "file not open";
    default:
      return nullptr;
  }
}

}  // namespace

DosProcess::DosProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                       platform::Console& console)
    : arguments_(std::move(arguments)), environment_(std::move(environment)), console_(console) {}

int DosProcess::ArgumentCount() {
  return static_cast<int>(arguments_.size());
}

std::string DosProcess::Argument(int index) {
  // Index 1 is element 0 of the list. Zero and negative indexes are turned away here, before the
  // cast to an unsigned type.
  if (index < 1 || index > ArgumentCount()) return "";
  return arguments_[static_cast<std::size_t>(index - 1)];
}

std::string DosProcess::Environment(std::string_view name) {
  const std::string wanted = AsciiUpper(name);
  for (const std::string& entry : environment_) {
    const std::size_t equals = entry.find('=');
    // An entry without "=" has no name to compare and is passed over. The split is at the first
    // "=", so "A=b=c" gives the value "b=c".
    if (equals == std::string::npos) continue;
    if (AsciiUpper(std::string_view(entry).substr(0, equals)) == wanted) {
      return entry.substr(equals + 1);
    }
  }
  return "";
}

void DosProcess::Exit(int exitCode) {
  throw platform::ProgramEnd{exitCode};
}

std::string DosProcess::IoErrorText(int errorNumber) {
  std::string text = "I/O error " + std::to_string(errorNumber);
  if (const char* description = ErrorDescription(errorNumber)) {
    text += ": ";
    text += description;
  }
  return text;
}

void DosProcess::IoErrorStop(int errorNumber) {
  if (console_.Column() != 1) console_.WriteLine("");
  console_.WriteLine(IoErrorText(errorNumber));
  Exit(errorNumber);
}

int DosProcess::RunExitChain(int exitCode) {
  while (exitProc_) {
    // The head is cleared before the call, so a procedure can install the next one with
    // SetExitProc, and one that throws is not called again.
    const platform::ExitProcedure procedure = std::exchange(exitProc_, {});
    try {
      procedure.entry(procedure.context);
    } catch (const platform::ProgramEnd& end) {
      // Started with 0, a procedure that calls Exit(3) makes the result 3, unless a later one ends
      // the program with another code.
      exitCode = end.exitCode;
    }
  }
  return exitCode;
}

}  // namespace pc
