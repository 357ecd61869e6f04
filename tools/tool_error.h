// The record tool's one kind of failure: a message for the sysop, ending the command.
#pragma once

#include <stdexcept>
#include <string>

namespace tools {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Fail(const std::string& message) {
  throw ToolError(message);
}

}  // namespace tools
