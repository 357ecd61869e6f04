// What is wrong, or doubtful, in a record: strings whose length byte runs past their field,
// booleans that are not 0 or 1, port values the driver cannot use, and values the door takes
// in a way the sysop may not expect.
#pragma once

#include <string>
#include <vector>

#include "kit/records.h"

namespace tools {

struct Finding {
  bool fault;         // false: a warning, the record still works
  std::string field;  // the record's own field name
  std::string message;
};

std::vector<Finding> CheckRecord(const kit::NodeConfig& config);
std::vector<Finding> CheckRecord(const kit::DropRecord& drop);

}  // namespace tools
