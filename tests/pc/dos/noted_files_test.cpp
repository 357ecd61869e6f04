// The program's failed file operations in plain words: which file, what the program was doing,
// where on the host, and how it failed, with the failure kept past the clean-up after it.
#include "pc/dos/noted_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pc/dos/dos_files.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

using platform::FileHandle;

class NotedFilesTest : public ::testing::Test {
 protected:
  NotedFilesTest() {
    root.MakeFolder("BBS");
    root.WriteFile("BBS/VQDOOR.1", "1234");
    root.WriteFile("BBS/PLAIN", "x");
  }
  std::string In(const std::string& relative) const { return root.Path() + "/" + relative; }

  testing_support::TempDir root;
  DosFiles dos{{{'C', root.Path()}}, root.Path() + "/BBS"};
  NotedFiles files{dos, {{'C', root.Path()}}, root.Path() + "/BBS"};
};

TEST_F(NotedFilesTest, SaysWhichFileWhereAndHow) {
  const struct {
    const char* name;
    std::function<void(NotedFiles&)> operation;
    std::string failure;  // name: what
  } rows[] = {
      {"missing file",
       [](NotedFiles& f) {
         FileHandle file;
         f.OpenTextRead("kelvo.src", file);
       },
       "kelvo.src: not found in %/BBS"},
      {"missing folder",
       [](NotedFiles& f) {
         FileHandle file;
         f.Create("C:\\BBS\\NOPE\\VQCAP1.CAP", file);
       },
       "C:\\BBS\\NOPE\\VQCAP1.CAP: no folder NOPE in %/BBS"},
      {"a file on the way",
       [](NotedFiles& f) {
         FileHandle file;
         f.OpenTextRead("C:\\BBS\\PLAIN\\X", file);
       },
       "C:\\BBS\\PLAIN\\X: %/BBS/PLAIN is not a folder"},
      {"a drive with no folder",
       [](NotedFiles& f) {
         FileHandle file;
         f.OpenTextRead("D:\\VQDOOR.1", file);
       },
       "D:\\VQDOOR.1: no folder behind drive D: (PC_DRIVE_D is not set)"},
      {"a short read",
       [](NotedFiles& f) {
         FileHandle file;
         f.Open("C:\\BBS\\VQDOOR.1", platform::FileAccess::kRead, platform::FileSharing::kDenyNone,
                file);
         char record[1453];
         f.Read(file, record, sizeof record);
       },
       "C:\\BBS\\VQDOOR.1: reading %/BBS/VQDOOR.1: read short: the file ends too early or the "
       "disk failed"},
      {"a replace of what is not there",
       [](NotedFiles& f) { f.Replace("C:\\BBS\\VQDOOR.1", "C:\\BBS\\PLAIN\\Y"); },
       "C:\\BBS\\PLAIN\\Y: %/BBS/PLAIN is not a folder"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.operation(files);
    const std::optional<NotedFiles::Failure> failure = files.LastFailure();
    ASSERT_TRUE(failure);
    std::string expected = row.failure;
    if (const std::size_t at = expected.find('%'); at != std::string::npos) {
      expected.replace(at, 1, root.Path());
    }
    EXPECT_EQ(failure->name + ": " + failure->what, expected);
  }
}

TEST_F(NotedFilesTest, AFailureOutlastsTheCleanUpAfterIt) {
  FileHandle file;
  ASSERT_EQ(files.OpenTextRead("C:\\BBS\\NONE", file), platform::kFileNotFound);
  std::uint8_t attributes = 0;
  ASSERT_EQ(files.GetAttributes("C:\\BBS\\PLAIN", attributes), platform::kDosOk);
  EXPECT_FALSE(files.LastFailure()) << "the last operation worked";
  const std::optional<NotedFiles::Failure> failure = files.FailureWith(platform::kFileNotFound);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->name, "C:\\BBS\\NONE");
  EXPECT_FALSE(files.FailureWith(platform::kAccessDenied)) << "not the failure that came last";
}

TEST_F(NotedFilesTest, AFailureOutlastingTheCloseAfterItStillSaysHowItFailed) {
  FileHandle file;
  ASSERT_EQ(files.Open("C:\\BBS\\VQDOOR.1", platform::FileAccess::kRead,
                       platform::FileSharing::kDenyNone, file),
            platform::kDosOk);
  char record[1453];
  ASSERT_EQ(files.Read(file, record, sizeof record), platform::kDiskReadError);
  ASSERT_EQ(files.Close(file), platform::kDosOk);
  const std::optional<NotedFiles::Failure> failure = files.FailureWith(platform::kDiskReadError);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->what, "reading " + root.Path() +
                               "/BBS/VQDOOR.1: read short: the file ends too early or the disk "
                               "failed");
}

}  // namespace
}  // namespace pc
