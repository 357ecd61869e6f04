// The built door with the sysop's keys from a script (PC_KEYS) instead of a terminal: the keys
// reach the door's pauses, from a file or from a pipe, and a bad script stops the run first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/case_name.h"
#include "tests/support/pipe_write.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BbsFolder;
using testing_support::DoorResult;
using testing_support::ProgramRun;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// Two pauses (^A) in the message; each waits for Enter or Space.
void ArrangePausedDoor(BbsFolder& bbs) {
  bbs.drop.setLocalMode(true);
  bbs.drop.setStatusBarOn(false);
  bbs.drop.setFlagS(false);
  bbs.drop.setFlagF(false);
  bbs.message = "Bob\r\nfirst\x01 second\x01 done\r\n";
  bbs.Write();
}

ProgramRun DoorRun(const BbsFolder& bbs, const std::string& keys) {
  ProgramRun run;
  run.arguments = {"1"};
  run.environment = bbs.Environment();
  run.environment.push_back("PC_KEYS=" + keys);
  run.directory = bbs.BbsPath();
  return run;
}

constexpr char kScript[] =
    "# the sysop's flags; Enter or Space ends a pause\nAlt-S Enter\nwait 1ms Alt-F \" \"\n";

class KeyScriptRunTest : public testing::TestWithParam<bool> {};

TEST_P(KeyScriptRunTest, TheSysopsKeysReachTheDoorsPauses) {
  const bool fromPipe = GetParam();
  BbsFolder bbs;
  ArrangePausedDoor(bbs);
  TempDir scratch;
  const std::string keys = scratch / "keys";
  std::thread writer;
  if (fromPipe) {
    ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
    writer = std::thread([&] {
      const int fd = open(keys.c_str(), O_WRONLY);  // waits for the door to open it
      if (fd < 0) return;
      // A door that ended early shows in the test's checks, not as a SIGPIPE.
      [[maybe_unused]] const ssize_t written = testing_support::WriteToPipe(fd, kScript);
      close(fd);
    });
  } else {
    WriteWholeFile(keys, kScript);
  }

  const DoorResult result = testing_support::RunDoor(DoorRun(bbs, keys));
  if (writer.joinable()) {
    // A door that never opened the pipe leaves the writer waiting in its open; a reader here
    // lets it go on.
    const int release = open(keys.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0) close(release);
  }
  ASSERT_EQ(result.exitCode, 0) << result.errors << result.screen;
  const kit::DropRecord after = bbs.ReadDrop();
  EXPECT_TRUE(after.flagS());
  EXPECT_TRUE(after.flagF());
  EXPECT_NE(result.screen.find("done"), std::string::npos) << result.screen;
}

INSTANTIATE_TEST_SUITE_P(Sources, KeyScriptRunTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& row) {
                           return row.param ? "Pipe" : "File";
                         });

// A script the door cannot play stops it with the reason and exit code 1, the drop file as the
// BBS wrote it: a file's bad line before the door starts, an endless source's first line
// wherever the door is when that much of it has come (the door waits at its pauses for keys
// that never come otherwise), without ever holding more of it than the bound.
struct RefusedScript {
  const char* name;
  std::string text;  // the file's text; empty: the script is /dev/zero
  std::string error;
  bool checkedFirst;  // a file is checked before the door starts; a device only as it is read
};

using testing_support::PrintTo;

class KeyScriptRunRefusalTest : public testing::TestWithParam<RefusedScript> {};

TEST_P(KeyScriptRunRefusalTest, StopsTheRunWithTheReason) {
  BbsFolder bbs;
  ArrangePausedDoor(bbs);
  const std::string dropBefore = bbs.DropBytes();
  TempDir scratch;
  std::string keys = "/dev/zero";
  if (!GetParam().text.empty()) {
    keys = scratch / "keys";
    WriteWholeFile(keys, GetParam().text);
  }
  const DoorResult result = testing_support::RunDoor(DoorRun(bbs, keys));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.errors, GetParam().error);
  EXPECT_EQ(bbs.DropBytes(), dropBefore);
  if (GetParam().checkedFirst) {
    EXPECT_EQ(result.screen.find("Bob"), std::string::npos) << "the door did not start\n"
                                                            << result.screen;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, KeyScriptRunRefusalTest,
    testing::Values(RefusedScript{"UnknownKey", "Alt-S\nF13\n",
                                  "lumbrack: PC_KEYS: line 2: unknown key 'F13'\n", true},
                    RefusedScript{"LineTooLong", "Alt-S\n" + std::string(1 << 20, ' ') + "Enter\n",
                                  "lumbrack: PC_KEYS: line 2: too long\n", true},
                    RefusedScript{"EndlessLine", "", "lumbrack: PC_KEYS: line 1: too long\n",
                                  false}),
    [](const testing::TestParamInfo<RefusedScript>& row) { return std::string(row.param.name); });

}  // namespace
