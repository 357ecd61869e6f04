// Runs part of the program's main line in a test and reports how it ended: the exit code of
// Process::Exit or the I/O error stop, or none when it returned.
#pragma once

#include <optional>

#include "platform/process.h"

namespace testing_support {

template <class Body>
std::optional<int> ExitCodeOf(Body&& body) {
  try {
    body();
  } catch (const platform::ProgramEnd& end) {
    return end.exitCode;
  }
  return std::nullopt;
}

}  // namespace testing_support
