// The PC's result type: a value or a failure, never both, and a failure keeps its words.
#include "pc/base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using pc::Fail;
using pc::Result;
using pc::Unexpected;

// A unique_ptr can't be copied, so this compiles only if Result moves its value in and out.
Result<std::unique_ptr<int>> MakeNumber(bool works) {
  if (!works) return Fail("no number today");
  return std::make_unique<int>(42);
}

TEST(ResultTest, AValueMovesOutAndAFailureKeepsItsMessage) {
  Result<std::unique_ptr<int>> good = MakeNumber(true);
  ASSERT_TRUE(good);
  // Dereferencing the moved Result gives an rvalue, which lets the pointer be moved out; plain
  // *good would ask for a copy.
  const std::unique_ptr<int> number = *std::move(good);
  EXPECT_EQ(*number, 42);

  const Result<std::unique_ptr<int>> bad = MakeNumber(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "no number today");
}

TEST(ResultTest, AResultWithoutValueIsSuccessUntilAFailureIsGiven) {
  const Result<void> done;
  EXPECT_TRUE(done.has_value());
  const Result<void> failed = Fail("the socket's folder is not there");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "the socket's folder is not there");
}

// A failure type with a flag beside its text, so a caller can tell a stop by signal without
// reading the message.
struct OpenFailure {
  std::string message;
  bool stoppedBySignal = false;
};

TEST(ResultTest, AFailureOfItsOwnTypeCarriesMoreThanWords) {
  // Unexpected marks the object as the failure side, whatever its type; a plain 7 below becomes
  // the value.
  const Result<int, OpenFailure> stopped = Unexpected(OpenFailure{"COM1: stopped", true});
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().stoppedBySignal);
  EXPECT_EQ(stopped.value_or(-1), -1);
  const Result<int, OpenFailure> opened = 7;
  EXPECT_EQ(opened.value_or(-1), 7);
}

}  // namespace
