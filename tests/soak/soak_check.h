// What a node's run must have left: the door ended by itself with exit code 0 and nothing on
// its error output but the line's notice, and a drop file of exactly 1453 bytes whose bytes
// are what the run can explain.
#pragma once

#include <string>
#include <vector>

#include "tests/soak/soak_node.h"

namespace soak {

// The carrierLost values the caller's part of the run allows.
struct CarrierExpectation {
  bool mayBeClear = true;
  bool mayBeSet = true;
};
CarrierExpectation ExpectedCarrierLost(const CallerPlan& plan, const CallerReport& caller);

// Every fault found, one text each; empty when the node passed. Notes in the outcome whether
// the drop file got as far as being checked.
std::vector<std::string> CheckNode(NodeOutcome& outcome, const std::string& before,
                                   const std::string& after, const std::string& errors);

}  // namespace soak
