/*
 * Answers the program's questions about its command line and environment and carries out its
 * ending. Exit throws platform::ProgramEnd, which unwinds to a catcher that calls RunExitChain;
 * procedures there may end the program again. IoErrorStop writes a short report on the console and
 * a fuller line for standard error. Such lines gather in standardError_ until
 * TakeStandardErrorLines hands them over.
 */
#include "pc/dos/dos_process.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "pc/charset/ascii_case.h"
#include "pc/charset/cp437.h"
#include "pc/dos/noted_files.h"
#include "platform/dos_error.h"

namespace pc {
namespace {

// nullptr for a number without a text here; IoErrorText then leaves out the colon and gives the
// bare number.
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

// Text in the PC character set, in UTF-8; its control bytes show as their glyphs.
std::string FromPcText(std::string_view text) {
  std::string utf8;
  // The cast comes first because char may be signed: 0x80 and above would otherwise arrive as
  // negative values.
  for (const char c : text) AppendCp437AsUtf8(static_cast<std::uint8_t>(c), utf8);
  return utf8;
}

// Host text (paths) with its control bytes as \xHH, so that none reaches a log or a terminal.
std::string WithoutControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string plain;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 letters in a path stay whole. An escape byte
    // 0x1B becomes the four characters \x1B.
    if (byte >= 0x20 && byte != 0x7F) {
      plain += c;
    } else {
      plain += "\\x";
      plain += kHex[byte >> 4];
      plain += kHex[byte & 0x0F];
    }
  }
  return plain;
}

}  // namespace

DosProcess::DosProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                       platform::Console& console, const NotedFiles* files)
    : arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      console_(console),
      files_(files) {}

int DosProcess::ArgumentCount() {
  return static_cast<int>(arguments_.size());
}

std::string DosProcess::Argument(int index) {
  // Checked before the cast below, where a negative index would wrap to a huge one.
  if (index < 1 || index > ArgumentCount()) return "";
  return arguments_[static_cast<std::size_t>(index - 1)];
}

std::string DosProcess::Environment(std::string_view name) {
  const std::string wanted = AsciiUpper(name);
  for (const std::string& entry : environment_) {
    const std::size_t equals = entry.find('=');
    // An entry without '=' has no name to compare. Only the first '=' splits, so "A=b=c" gives
    // "b=c" for A.
    if (equals == std::string::npos) continue;
    if (AsciiUpper(std::string_view(entry).substr(0, equals)) == wanted) {
      return entry.substr(equals + 1);
    }
  }
  // A missing name and an empty value look the same to the caller.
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
  // Without noted files, or when the latest failure had another number, the plain report line
  // serves for standard error too.
  const std::optional<NotedFiles::Failure> failure =
      files_ != nullptr ? files_->FailureWith(static_cast<platform::DosError>(errorNumber))
                        : std::nullopt;
  // This must precede Exit, which never returns. The name is PC text and is converted; the
  // description holds host paths, already in the host's encoding, and is only escaped.
  KeepStandardErrorLine(failure
                            ? FromPcText(failure->name) + ": " + WithoutControls(failure->what) +
                                  " (DOS error " + std::to_string(errorNumber) + ")"
                            : IoErrorText(errorNumber));
  Exit(errorNumber);
}

void DosProcess::WriteStandardError(std::string_view line) {
  std::string text = FromPcText(line);
  if (files_ != nullptr) {
    if (const std::optional<NotedFiles::Failure> failure = files_->LastFailure()) {
      text += " (" + WithoutControls(failure->what) + ")";
    }
  }
  KeepStandardErrorLine(std::move(text));
}

void DosProcess::KeepStandardErrorLine(std::string line) {
  // The first lines win: once eight wait, later ones are dropped until the lines are taken.
  if (standardError_.size() < kMostStandardErrorLines) standardError_.push_back(std::move(line));
}

std::vector<std::string> DosProcess::TakeStandardErrorLines() {
  return std::exchange(standardError_, {});
}

int DosProcess::RunExitChain(int exitCode) {
  while (exitProc_) {
    // Cleared before the call, so a procedure that throws is not run again, while one that sets a
    // successor through SetExitProc keeps the loop going.
    const platform::ExitProcedure procedure = std::exchange(exitProc_, {});
    try {
      procedure.entry(procedure.context);
    } catch (const platform::ProgramEnd& end) {
      // With exit code 0, a procedure that calls Exit(5) makes it 5, and the loop goes on. Other
      // exceptions are not caught here.
      exitCode = end.exitCode;
    }
  }
  return exitCode;
}

}  // namespace pc
