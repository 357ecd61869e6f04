// The words of a failed result, or nothing for a success: what a test compares, as in
// EXPECT_EQ(FailureOf(Listen(path)), std::nullopt) or EXPECT_EQ(FailureOf(...), "the reason").
#pragma once

#include <optional>
#include <string>

#include "pc/base/result.h"

namespace testing_support {

template <typename T>
std::optional<std::string> FailureOf(const pc::Result<T>& result) {
  if (result) return std::nullopt;
  return result.error().message;
}

}  // namespace testing_support
