// The built door saving the drop file wherever the BBS keeps it: in a read-only folder it
// rewrites the writable drop file in place, a replaced drop file keeps its mode, and a link
// planted at the temporary name is never written through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BbsFolder;
using testing_support::DoorResult;
using testing_support::ProgramRun;
using testing_support::ReadWholeFile;
using testing_support::RecordBytes;

// At the message's pause the sysop gives the caller five minutes more (PgUp), so the record has
// changed and is saved.
DoorResult RunOn(const BbsFolder& bbs) {
  ProgramRun run;
  run.arguments = {"1"};
  run.environment = bbs.Environment("PgUp Enter\n");
  run.directory = bbs.BbsPath();
  return testing_support::RunDoor(run);
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A local caller with an hour and five minutes more, whose record comes back with the time left
// changed only.
class DropFolderTest : public testing::Test {
 protected:
  DropFolderTest() {
    bbs.drop.setTimeLeft(3600);
    bbs.drop.bytes[1452] = 0x5A;  // a reserved byte
    bbs.message = "Bob\r\nHello\x01\r\n";
    bbs.Write();
  }

  void ExpectSaved(const DoorResult& result) {
    ASSERT_EQ(result.exitCode, 0) << result.errors << result.screen;
    const kit::DropRecord after = bbs.ReadDrop();
    EXPECT_LE(after.timeLeft(), 3900);
    EXPECT_GT(after.timeLeft(), 3600);
    kit::DropRecord expected = bbs.drop;
    expected.setTimeLeft(after.timeLeft());
    EXPECT_EQ(bbs.DropBytes(), RecordBytes(expected));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(bbs.DropPath())));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(bbs.InBbs("VQNEW1.TMP"))));
  }

  BbsFolder bbs;
};

TEST_F(DropFolderTest, AReadOnlyFolderWithAWritableDropFileIsSavedAndEndsWith0) {
  ASSERT_EQ(chmod(bbs.DropPath().c_str(), 0640), 0);
  ASSERT_EQ(chmod(bbs.BbsPath().c_str(), 0555), 0);
  const DoorResult result = RunOn(bbs);
  ASSERT_EQ(chmod(bbs.BbsPath().c_str(), 0755), 0);
  ExpectSaved(result);
  EXPECT_EQ(ModeOf(bbs.DropPath()), 0640u);
}

TEST_F(DropFolderTest, AReplacedDropFileKeepsItsMode) {
  ASSERT_EQ(chmod(bbs.DropPath().c_str(), 0640), 0);
  ExpectSaved(RunOn(bbs));
  EXPECT_EQ(ModeOf(bbs.DropPath()), 0640u);
}

TEST_F(DropFolderTest, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
  testing_support::TempDir outside;
  const std::string target = outside / "target";
  testing_support::WriteWholeFile(target, "someone else's file");
  ASSERT_EQ(symlink(target.c_str(), bbs.InBbs("VQNEW1.TMP").c_str()), 0);
  ExpectSaved(RunOn(bbs));
  EXPECT_EQ(ReadWholeFile(target), "someone else's file");
}

}  // namespace
