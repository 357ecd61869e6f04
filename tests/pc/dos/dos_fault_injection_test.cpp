// Planned faults in front of the real DOS file layer on a temporary folder.
#include "pc/dos/dos_fault_injection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos/dos_files.h"
#include "pc/machine_config.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

using platform::FileHandle;

using testing_support::PrintTo;

// One row of the parser's table: `text` goes in, and `faults` and `diskCapacity` are what must
// come out. `name` becomes part of the gtest case name, so it must be unique and hold only
// letters, digits or underscores.
struct PlanText {
  const char* name;
  std::string text;
  std::vector<FileFault> faults;
  // Empty means the plan sets no limit, which differs from 0: "DISK-FULL:0" must give a capacity
  // of 0, a disk with no room at all.
  std::optional<std::uint64_t> diskCapacity;
};

class FaultPlanParseTest : public ::testing::TestWithParam<PlanText> {};

TEST_P(FaultPlanParseTest, ReadsEachItem) {
  const auto parsed = ParseFaultPlan(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error().message;
  const FaultPlan& plan = *parsed;
  // Stops here on a mismatch, because the loop uses one index for both lists and would run past
  // the end of the shorter one.
  ASSERT_EQ(plan.faults.size(), GetParam().faults.size());
  for (std::size_t i = 0; i < plan.faults.size(); ++i) {
    EXPECT_EQ(plan.faults[i].operation, GetParam().faults[i].operation) << i;
    EXPECT_EQ(plan.faults[i].nth, GetParam().faults[i].nth) << i;
    EXPECT_EQ(plan.faults[i].pattern, GetParam().faults[i].pattern) << i;
  }
  EXPECT_EQ(plan.diskCapacity, GetParam().diskCapacity);
}

// The rows also pin the defaults and the freedom of order: "close:VQNEW*" gives no count and means
// the 1st close, "write:2" gives no pattern and leaves it empty, and count and pattern may come
// either way round, as in "OPEN:3:VQCAP*.CAP" and "read:CONFIG.?:1".
INSTANTIATE_TEST_SUITE_P(
    Texts, FaultPlanParseTest,
    ::testing::Values(
        PlanText{"WriteTheSecondTime", "write:2", {{FileOperation::kWrite, 2, ""}}, std::nullopt},
        PlanText{
            "CloseByPattern", "close:VQNEW*", {{FileOperation::kClose, 1, "VQNEW*"}}, std::nullopt},
        PlanText{"DiskFull1500", "disk-full:1500", {}, 1500},
        PlanText{"DiskFullInCapitals", "DISK-FULL:0", {}, 0},
        PlanText{"SeveralItems",
                 "OPEN:3:VQCAP*.CAP,read:CONFIG.?:1,disk-full:9",
                 {{FileOperation::kOpen, 3, "VQCAP*.CAP"}, {FileOperation::kRead, 1, "CONFIG.?"}},
                 9}),
    [](const ::testing::TestParamInfo<PlanText>& row) { return std::string(row.param.name); });

TEST(FaultPlanRefusalTest, RefusesBadItemsNamingTheVariable) {
  // Counts start at 1, so "write:0" is refused. An item takes at most one count and one pattern,
  // and an empty item or field is an error, as after the comma in "read," or between the colons in
  // "read::CONFIG".
  for (const char* text : {"", "explode", "write:", "write:0", "write:2:3", "write:A*:B*",
                           "disk-full", "disk-full:x", "disk-full:-1", "read,", "read::CONFIG"}) {
    const auto parsed = ParseFaultPlan(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_NE(parsed.error().message.find("PC_FAULTS"), std::string::npos)
        << parsed.error().message;
  }
}

TEST(FaultPatternTest, MatchesTheLastNameComponentInAnyCase) {
  EXPECT_TRUE(FaultPatternMatches("VQNEW*", "C:\\BBS\\vqnew1.tmp"));
  EXPECT_TRUE(FaultPatternMatches("config.?", "C:/BBS//CONFIG.7"));
  EXPECT_TRUE(FaultPatternMatches("*", "A:X"));
  // A `?` stands for exactly one character, so "CONFIG.?" takes CONFIG.7 but not CONFIG.17.
  EXPECT_FALSE(FaultPatternMatches("CONFIG.?", "C:\\BBS\\CONFIG.17"));
  // The folder BBS would match, but only the part after the last separator is compared.
  EXPECT_FALSE(FaultPatternMatches("BBS*", "C:\\BBS\\CONFIG.1"));
  // The pattern must cover the whole name: after `*` an X has to come last, and this name ends in
  // 1.
  EXPECT_FALSE(FaultPatternMatches("VQ*X", "VQDOOR.1"));
}

class FaultInjectingFilesTest : public ::testing::Test {
 protected:
  // Puts the parsed plan in front of `dos_`. A plan that does not parse fails the test but still
  // yields a layer with an empty plan, so the error is never dereferenced as a value.
  FaultInjectingFiles With(const std::string& plan) {
    auto parsed = ParseFaultPlan(plan);
    EXPECT_TRUE(parsed) << plan;
    return FaultInjectingFiles(dos_, parsed.value_or(FaultPlan{}));
  }

  // Must stay declared before `dos_`, whose initializer reads its path; members are built in order
  // of declaration and destroyed in reverse.
  testing::TempFolder folder_;
  DosFiles dos_{{{'C', folder_.Path()}}, folder_.Path()};
};

TEST_F(FaultInjectingFilesTest, TheNthMatchingOperationFailsOnceAndOthersPassThrough) {
  folder_.WriteFile("A.DAT", "abcdef");
  folder_.WriteFile("B.DAT", "uvwxyz");
  FaultInjectingFiles files = With("read:A.*:2");
  FileHandle a, b;
  ASSERT_EQ(files.Open("C:\\A.DAT", platform::FileAccess::kRead,
                       platform::FileSharing::kCompatibility, a),
            platform::kDosOk);
  ASSERT_EQ(
      files.Open("b.dat", platform::FileAccess::kRead, platform::FileSharing::kCompatibility, b),
      platform::kDosOk);
  char bytes[2];
  EXPECT_EQ(files.Read(b, bytes, 2), platform::kDosOk);  // another file does not count
  EXPECT_EQ(files.Read(a, bytes, 2), platform::kDosOk);
  EXPECT_EQ(std::string(bytes, 2), "ab");
  // The second read that matches "A.*", so the fault fires here. It is then spent, and the third
  // read goes on from offset 2.
  EXPECT_EQ(files.Read(a, bytes, 2), platform::kDiskReadError);
  EXPECT_EQ(files.Read(a, bytes, 2), platform::kDosOk);
  EXPECT_EQ(std::string(bytes, 2), "cd") << "the failing read took nothing";
  EXPECT_EQ(files.Close(a), platform::kDosOk);
  EXPECT_EQ(files.Close(b), platform::kDosOk);
}

TEST_F(FaultInjectingFilesTest, AFailingOpenOpensNothing) {
  FaultInjectingFiles files = With("open:NEW.*");
  FileHandle file;
  // The plan gives no count, so the first matching open fails and uses the fault up. `Create` and
  // `CreateText` both count as opens, which is why the later call would fail too if the fault were
  // not spent.
  EXPECT_EQ(files.Create("NEW.DAT", file), platform::kAccessDenied);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "NEW.DAT"));
  EXPECT_EQ(files.CreateText("NEW.DAT", file), platform::kDosOk) << "only the first one fails";
  EXPECT_EQ(files.Close(file), platform::kDosOk);
}

TEST_F(FaultInjectingFilesTest, AFailingCloseStillClosesTheHandle) {
  FaultInjectingFiles files = With("close");
  FileHandle file;
  ASSERT_EQ(files.Create("OUT.DAT", file), platform::kDosOk);
  ASSERT_EQ(files.Write(file, "xy", 2), platform::kDosOk);
  // `Close` resets the handle it is given, so a copy is needed to ask afterwards whether the file
  // behind it was really closed.
  FileHandle copy = file;
  EXPECT_EQ(files.Close(file), platform::kDiskWriteError);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(files.Close(copy), platform::kFileNotOpen);
}

TEST_F(FaultInjectingFilesTest, AFullDiskCutsTheWriteThatCrossesItAndEveryLaterOne) {
  FaultInjectingFiles files = With("disk-full:10");
  FileHandle block, text;
  ASSERT_EQ(files.Create("BLOCK.DAT", block), platform::kDosOk);
  ASSERT_EQ(files.CreateText("TEXT.TXT", text), platform::kDosOk);
  EXPECT_EQ(files.Write(block, "123456", 6), platform::kDosOk);
  // The capacity is shared by all files written through this layer: 6 of the 10 bytes are gone, so
  // 4 of these 6 fit and "abcd" lands before the error is returned.
  EXPECT_EQ(files.WriteText(text, "abcdef"), platform::kDiskWriteError);
  EXPECT_EQ(files.WriteText(text, "g"), platform::kDiskWriteError);
  EXPECT_EQ(files.Write(block, "7", 1), platform::kDiskWriteError);
  // A write of no bytes needs no room, so it succeeds even on the full disk.
  EXPECT_EQ(files.Write(block, "", 0), platform::kDosOk);
  EXPECT_EQ(files.Close(block), platform::kDosOk);
  EXPECT_EQ(files.Close(text), platform::kDosOk);
  EXPECT_EQ(folder_.ReadFile("BLOCK.DAT"), "123456");
  EXPECT_EQ(folder_.ReadFile("TEXT.TXT"), "abcd") << "the short write keeps what fit";
}

TEST_F(FaultInjectingFilesTest, TextLinesCountAsReads) {
  folder_.WriteFile("MSG.TXT", "one\r\ntwo\r\n");
  FaultInjectingFiles files = With("read:MSG.TXT:2");
  FileHandle file;
  ASSERT_EQ(files.OpenTextRead("msg.txt", file), platform::kDosOk);
  std::string line;
  EXPECT_EQ(files.ReadLine(file, line), platform::kDosOk);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(files.ReadLine(file, line), platform::kDiskReadError);
  // The failing read empties `line`, which still held "one" from the call before, so a caller
  // cannot take the old text for a new line.
  EXPECT_EQ(line, "");
  EXPECT_EQ(files.Close(file), platform::kDosOk);
}

// The steps of a save: a create-new is an open, cutting the file a write, which a full disk
// does not stop (it frees room).
TEST_F(FaultInjectingFilesTest, ACreateNewIsAnOpenAndACutIsAWrite) {
  FaultInjectingFiles files = With("open:VQNEW*,write:VQNEW*:2,disk-full:3");
  FileHandle file;
  EXPECT_EQ(files.CreateNew("VQNEW1.TMP", file), platform::kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "VQNEW1.TMP"));
  ASSERT_EQ(files.CreateNew("VQNEW1.TMP", file), platform::kDosOk);
  // Write number 1 for the pattern. It fills the 3 bytes exactly, and reaching the limit without
  // crossing it is no error.
  EXPECT_EQ(files.Write(file, "abc", 3), platform::kDosOk);
  // Write number 2, which the plan fails. The next cut is number 3 and passes although the disk is
  // full.
  EXPECT_EQ(files.Truncate(file), platform::kDiskWriteError);
  EXPECT_EQ(files.Truncate(file), platform::kDosOk);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
  // The file position is 3 after the write, so the cut that succeeds removes nothing.
  EXPECT_EQ(folder_.ReadFile("VQNEW1.TMP"), "abc");
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST(FaultPlanConfigTest, TheMachineConfigurationTakesThePlanAndTheKeyScript) {
  MachineConfig config;
  ASSERT_TRUE(ReadMachineConfig({"PC_FAULTS=write:VQNEW*,disk-full:100", "PC_KEYS=/tmp/keys"},
                                false, config));
  // Only the write item becomes a fault; the disk-full item goes into `diskCapacity`. The check
  // must stop the test on failure, since the next line reads element 0.
  ASSERT_EQ(config.faults.faults.size(), 1u);
  EXPECT_EQ(config.faults.faults[0].pattern, "VQNEW*");
  EXPECT_EQ(config.faults.diskCapacity, 100u);
  EXPECT_EQ(config.keyScriptPath, "/tmp/keys");

  MachineConfig refused;
  // A plan that does not parse makes the whole configuration fail, and the message still names the
  // variable to correct.
  const auto read = ReadMachineConfig({"PC_FAULTS=write:0"}, false, refused);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message.find("PC_FAULTS"), std::string::npos) << read.error().message;
}

}  // namespace
}  // namespace pc
