// The built door on a disk that fails where PC_FAULTS says: every failing open, read, write or
// close of the program's files ends with the I/O error stop (its number as exit code, its
// one-line report on the sysop's screen), and the drop file keeps exactly the BBS's bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BbsFolder;
using testing_support::DoorResult;
using testing_support::PathExists;
using testing_support::ProgramRun;
using testing_support::ReadWholeFile;

using testing_support::PrintTo;

struct FaultRun {
  std::string name;
  std::string faults;  // PC_FAULTS
  bool captureOn;
  int exitCode;
  std::string report;  // the I/O error stop's line
  std::string says;    // on standard error: the file and what the door was doing with it
};

class FileFaultTest : public testing::TestWithParam<FaultRun> {};

// Cuts the screen at each newline and keeps the lines that contain the text. An empty screen gives
// no lines, and a newline at the very end adds no empty one.
std::vector<std::string> ScreenLinesWith(const std::string& screen, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    // A last row without a newline runs to the end of the screen; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = screen.size();
    const std::string line = screen.substr(start, end - start);
    if (line.find(text) != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST_P(FileFaultTest, EndsWithTheIoErrorStopAndLeavesTheDropFileAsTheBbsWroteIt) {
  const FaultRun& fault = GetParam();
  BbsFolder bbs;
  for (std::size_t i = 0; i < kit::DropRecord::kSize; ++i) {
    bbs.drop.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  bbs.drop.setLocalMode(true);
  bbs.drop.setStatusBarOn(false);
  bbs.drop.setCaptureOn(fault.captureOn);
  bbs.message = "Bob\r\nHello\x01\r\n";
  bbs.Write();
  const std::string dropBefore = bbs.DropBytes();

  ProgramRun run;
  run.arguments = {"1"};
  // At the pause the sysop gives five minutes more: a changed record to save.
  run.environment = bbs.Environment("PgUp Enter\n");
  run.environment.push_back("PC_FAULTS=" + fault.faults);
  run.directory = bbs.BbsPath();
  const DoorResult result = testing_support::RunDoor(run);

  EXPECT_EQ(result.exitCode, fault.exitCode) << result.errors << result.screen;
  const std::vector<std::string> reports = ScreenLinesWith(result.screen, "I/O error");
  ASSERT_EQ(reports.size(), 1u) << result.screen;
  // The report is written at the cursor, over what the door left on that row.
  EXPECT_EQ(reports[0].substr(0, fault.report.size()), fault.report) << reports[0];
  EXPECT_FALSE(reports[0].size() > fault.report.size() &&
               std::isalnum(static_cast<unsigned char>(reports[0][fault.report.size()])))
      << reports[0];
  EXPECT_EQ(bbs.DropBytes(), dropBefore);
  EXPECT_FALSE(PathExists(bbs.InBbs("VQNEW1.TMP"))) << "the temporary drop file is cleared away";
  // One line on standard error names the file, the operation, the host path and the error.
  const std::string errors = result.errors;
  const std::string ending = " (DOS error " + std::to_string(fault.exitCode) + ")\n";
  EXPECT_EQ(errors.rfind("lumbrack: ", 0), 0u) << errors;
  EXPECT_NE(errors.find(fault.says + " " + bbs.BbsPath() + "/"), std::string::npos) << errors;
  EXPECT_TRUE(errors.ends_with(ending)) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileFaultTest,
    testing::Values(FaultRun{"ConfigRead", "read:CONFIG.*", false, 100,
                             "I/O error 100: disk read error", "CONFIG.1: reading"},
                    FaultRun{"ConfigOpen", "open:config.1", false, 5, "I/O error 5: access denied",
                             "CONFIG.1: opening for reading and writing"},
                    FaultRun{"ConfigClose", "close:CONFIG.1", false, 101,
                             "I/O error 101: disk write error", "CONFIG.1: closing"},
                    FaultRun{"DropRead", "read:VQDOOR.*", false, 100,
                             "I/O error 100: disk read error", "VQDOOR.1: reading"},
                    FaultRun{"MessageRead", "read:kelvo.src:2", false, 100,
                             "I/O error 100: disk read error", "kelvo.src: reading"},
                    FaultRun{"TemporaryDropCreate", "open:VQNEW*", false, 5,
                             "I/O error 5: access denied", "VQNEW1.TMP: creating"},
                    FaultRun{"TemporaryDropWrite", "write:VQNEW*", false, 101,
                             "I/O error 101: disk write error", "VQNEW1.TMP: writing"},
                    FaultRun{"TemporaryDropClose", "close:VQNEW*", false, 101,
                             "I/O error 101: disk write error", "VQNEW1.TMP: closing"},
                    FaultRun{"DiskFullDuringTheDropSave", "disk-full:1000", false, 101,
                             "I/O error 101: disk write error", "VQNEW1.TMP: writing"},
                    FaultRun{"CaptureWrite", "write:VQCAP*:3", true, 101,
                             "I/O error 101: disk write error", "VQCAP1.CAP: writing"},
                    FaultRun{"DiskFullDuringCapture", "disk-full:40", true, 101,
                             "I/O error 101: disk write error", "VQCAP1.CAP: writing"},
                    FaultRun{"CaptureClose", "close:VQCAP1.CAP", true, 101,
                             "I/O error 101: disk write error", "VQCAP1.CAP: closing"}),
    [](const testing::TestParamInfo<FaultRun>& row) { return row.param.name; });

// A plan that cannot be understood ends with 1 and a word on standard error that names the
// variable, unlike the I/O error stop, which reports on the sysop's screen.
TEST(FileFaultConfigTest, ABadPlanIsRefusedBeforeTheProgramRuns) {
  BbsFolder bbs;
  bbs.Write();
  const std::string dropBefore = bbs.DropBytes();
  ProgramRun run;
  run.arguments = {"1"};
  run.environment = bbs.Environment();
  run.environment.push_back("PC_FAULTS=explode:CONFIG.1");
  run.directory = bbs.BbsPath();
  const DoorResult result = testing_support::RunDoor(run);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("PC_FAULTS"), std::string::npos) << result.errors;
  EXPECT_EQ(bbs.DropBytes(), dropBefore);
}

}  // namespace
