// The DOS file layer's part in saving a file safely: a new file made only where the name is
// free and never through a link, text files for writing never opened through one, a file cut
// at its position, read-only folders, and a replace that keeps the old file's mode and owner or
// says when it cannot keep the file whole.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "pc/dos/dos_files.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

using platform::FileAccess;
using platform::FileHandle;
using platform::FileSharing;

// An unprivileged user and group the superuser can hand files to.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

class DosSavingTest : public ::testing::Test {
 protected:
  DosSavingTest() : files({{'C', root.Path()}}, root.Path()) {
    root.MakeFolder("BBS");
    root.WriteFile("BBS/VQDOOR.1", "old record");
    root.WriteFile("elsewhere", "not to be touched");
  }

  std::string Host(const std::string& relative) const { return root / relative; }
  void Link(const std::string& target, const std::string& relative) const {
    ASSERT_EQ(symlink(target.c_str(), Host(relative).c_str()), 0);
  }
  bool IsLink(const std::string& relative) const {
    return std::filesystem::is_symlink(Host(relative));
  }
  struct stat Info(const std::string& relative) const {
    struct stat info {};
    EXPECT_EQ(lstat(Host(relative).c_str(), &info), 0) << relative;
    return info;
  }
  void LockFolder(const std::string& relative) const {
    ASSERT_EQ(chmod(Host(relative).c_str(), 0555), 0);
  }
  bool Replaceable(const std::string& name) {
    bool replaceable = false;
    EXPECT_EQ(files.CanReplace(name, replaceable), platform::kDosOk) << name;
    return replaceable;
  }

  testing::TempFolder root;
  DosFiles files;
};

TEST_F(DosSavingTest, CreateNewMakesOnlyAFileThatWasNotThere) {
  FileHandle file;
  ASSERT_EQ(files.CreateNew("C:\\BBS\\VQNEW1.TMP", file), platform::kDosOk);
  EXPECT_EQ(files.Write(file, "new", 3), platform::kDosOk);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/VQNEW1.TMP"), "new");

  EXPECT_EQ(files.CreateNew("C:\\BBS\\vqnew1.tmp", file), platform::kFileExists);
  EXPECT_EQ(files.CreateNew("C:\\BBS", file), platform::kFileExists);
  EXPECT_EQ(files.CreateNew("C:\\NONE\\X", file), platform::kPathNotFound);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(root.ReadFile("BBS/VQNEW1.TMP"), "new");
}

// A link planted where the program writes: nothing is written through it, and nothing is made
// where a link whose file is gone points.
TEST_F(DosSavingTest, WritingOpensNeverFollowALinkAtTheName) {
  Link(Host("elsewhere"), "BBS/LIVE");
  Link(Host("BBS/gone"), "BBS/DANGLING");
  struct Case {
    const char* what;
    platform::DosError onLink;      // a link to a file
    platform::DosError onDangling;  // a link whose file is gone
    std::function<platform::DosError(const char* name, FileHandle&)> open;
  };
  const Case cases[] = {
      {"create new", platform::kFileExists, platform::kFileExists,
       [this](const char* name, FileHandle& file) { return files.CreateNew(name, file); }},
      {"create text", platform::kAccessDenied, platform::kAccessDenied,
       [this](const char* name, FileHandle& file) { return files.CreateText(name, file); }},
      {"append text", platform::kAccessDenied, platform::kFileNotFound,
       [this](const char* name, FileHandle& file) { return files.OpenTextAppend(name, file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileHandle file;
    EXPECT_EQ(c.open("C:\\BBS\\LIVE", file), c.onLink);
    EXPECT_EQ(c.open("C:\\BBS\\DANGLING", file), c.onDangling);
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(root.ReadFile("elsewhere"), "not to be touched");
  EXPECT_FALSE(std::filesystem::exists(Host("BBS/gone")));

  // Reading still follows a link, as a BBS may link its files in.
  FileHandle file;
  ASSERT_EQ(files.OpenTextRead("C:\\BBS\\LIVE", file), platform::kDosOk);
  std::string line;
  EXPECT_EQ(files.ReadLine(file, line), platform::kDosOk);
  EXPECT_EQ(line, "not to be touched");
  EXPECT_EQ(files.Close(file), platform::kDosOk);
}

TEST_F(DosSavingTest, DeleteRemovesALinkAndNeverItsFile) {
  Link(Host("elsewhere"), "BBS/LIVE");
  Link(Host("BBS/gone"), "BBS/DANGLING");
  EXPECT_EQ(files.Delete("C:\\BBS\\LIVE"), platform::kDosOk);
  EXPECT_EQ(files.Delete("C:\\BBS\\DANGLING"), platform::kDosOk);
  EXPECT_FALSE(IsLink("BBS/LIVE"));
  EXPECT_FALSE(IsLink("BBS/DANGLING"));
  EXPECT_EQ(root.ReadFile("elsewhere"), "not to be touched");
}

TEST_F(DosSavingTest, TruncateEndsTheFileWhereItStands) {
  root.WriteFile("BBS/LONG", "0123456789");
  FileHandle file;
  ASSERT_EQ(files.Open("C:\\BBS\\LONG", FileAccess::kWrite, FileSharing::kCompatibility, file),
            platform::kDosOk);
  EXPECT_EQ(files.Write(file, "abcd", 4), platform::kDosOk);
  EXPECT_EQ(files.Truncate(file), platform::kDosOk);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/LONG"), "abcd");

  FileHandle reader, text;
  ASSERT_EQ(files.Open("C:\\BBS\\LONG", FileAccess::kRead, FileSharing::kDenyNone, reader),
            platform::kDosOk);
  ASSERT_EQ(files.CreateText("C:\\BBS\\TEXT", text), platform::kDosOk);
  EXPECT_EQ(files.Truncate(reader), platform::kAccessDenied);
  EXPECT_EQ(files.Truncate(text), platform::kFileNotOpen);
  EXPECT_EQ(files.Truncate(FileHandle{}), platform::kFileNotOpen);
  EXPECT_EQ(files.Close(reader), platform::kDosOk);
  EXPECT_EQ(files.Close(text), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/LONG"), "abcd");
}

// A folder whose owner-write bit is clear takes no name and gives none up, whoever the host
// user is; its files can still be written.
TEST_F(DosSavingTest, AReadOnlyFolderKeepsItsNamesButNotItsFilesContents) {
  root.WriteFile("BBS/new.tmp", "new");
  LockFolder("BBS");
  FileHandle file;
  EXPECT_EQ(files.CreateNew("C:\\BBS\\VQNEW1.TMP", file), platform::kAccessDenied);
  EXPECT_EQ(files.Create("C:\\BBS\\FRESH", file), platform::kAccessDenied);
  EXPECT_EQ(files.CreateText("C:\\BBS\\VQCAP1.CAP", file), platform::kAccessDenied);
  EXPECT_EQ(files.Replace("C:\\BBS\\NEW.TMP", "C:\\BBS\\VQDOOR.1"), platform::kAccessDenied);
  EXPECT_EQ(files.Delete("C:\\BBS\\NEW.TMP"), platform::kAccessDenied);
  EXPECT_FALSE(root.Exists("BBS/VQNEW1.TMP"));
  EXPECT_FALSE(root.Exists("BBS/FRESH"));
  EXPECT_EQ(root.ReadFile("BBS/VQDOOR.1"), "old record");
  EXPECT_EQ(root.ReadFile("BBS/new.tmp"), "new");

  ASSERT_EQ(files.Open("C:\\BBS\\VQDOOR.1", FileAccess::kWrite, FileSharing::kCompatibility, file),
            platform::kDosOk);
  EXPECT_EQ(files.Write(file, "NEW", 3), platform::kDosOk);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/VQDOOR.1"), "NEW record");
}

TEST_F(DosSavingTest, ReplaceKeepsTheOldFilesModeAndOwner) {
  chmod(Host("BBS/VQDOOR.1").c_str(), 0640);
  const bool superuser = geteuid() == 0;
  if (superuser) {
    ASSERT_EQ(chown(Host("BBS/VQDOOR.1").c_str(), kOtherUser, kOtherGroup), 0);
  }
  root.WriteFile("BBS/VQNEW1.TMP", "new record");
  chmod(Host("BBS/VQNEW1.TMP").c_str(), 0666);
  const ino_t newFile = Info("BBS/VQNEW1.TMP").st_ino;

  ASSERT_EQ(files.Replace("C:\\BBS\\VQNEW1.TMP", "C:\\BBS\\VQDOOR.1"), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/VQDOOR.1"), "new record");
  const struct stat after = Info("BBS/VQDOOR.1");
  EXPECT_EQ(after.st_ino, newFile) << "put in place in one step, not copied";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (superuser) {
    EXPECT_EQ(after.st_uid, kOtherUser);
    EXPECT_EQ(after.st_gid, kOtherGroup);
  }
}

TEST_F(DosSavingTest, ReplaceMovesOnlyAFileIntoAnothersPlace) {
  Link(Host("elsewhere"), "BBS/VQNEW1.TMP");
  EXPECT_EQ(files.Replace("C:\\BBS\\VQNEW1.TMP", "C:\\BBS\\VQDOOR.1"), platform::kAccessDenied);
  EXPECT_EQ(root.ReadFile("BBS/VQDOOR.1"), "old record");
  EXPECT_FALSE(IsLink("BBS/VQDOOR.1"));
}

TEST_F(DosSavingTest, CanReplaceSaysWhenOnlyARewriteKeepsTheFileWhole) {
  root.MakeFolder("LOCKED");
  root.WriteFile("LOCKED/VQDOOR.1", "record");
  LockFolder("LOCKED");
  root.WriteFile("BBS/LINKED", "record");
  ASSERT_EQ(link(Host("BBS/LINKED").c_str(), Host("elsewhere-too").c_str()), 0);
  ASSERT_EQ(mkfifo(Host("BBS/PIPE").c_str(), 0600), 0);

  EXPECT_TRUE(Replaceable("C:\\BBS\\VQDOOR.1"));
  EXPECT_TRUE(Replaceable("C:\\BBS\\MISSING")) << "a new name in a folder that takes one";
  EXPECT_FALSE(Replaceable("C:\\LOCKED\\VQDOOR.1")) << "a read-only folder";
  EXPECT_FALSE(Replaceable("C:\\LOCKED\\MISSING"));
  EXPECT_FALSE(Replaceable("C:\\BBS\\LINKED")) << "another name shares the file";
  EXPECT_FALSE(Replaceable("C:\\BBS\\PIPE")) << "not a plain file";

  bool replaceable = true;
  EXPECT_EQ(files.CanReplace("C:\\BBS", replaceable), platform::kAccessDenied);
  EXPECT_EQ(files.CanReplace("C:\\NONE\\X", replaceable), platform::kPathNotFound);
}

// A user who may not give files away cannot replace another user's file without changing who
// owns it, nor put a file into a group the user is not in; only the superuser can set that up.
TEST_F(DosSavingTest, CanReplaceNeedsTheOldOwnerToBeTheUsersToGive) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to hand files to another user";
  ASSERT_EQ(chmod(root.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(Host("BBS").c_str(), 0777), 0);
  root.WriteFile("BBS/OURS", "");
  root.WriteFile("BBS/FOREIGN", "");
  root.WriteFile("BBS/FOREIGN-GROUP", "");
  ASSERT_EQ(chown(Host("BBS/OURS").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chown(Host("BBS/FOREIGN-GROUP").c_str(), kOtherUser, 0), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the answers leave the child: one bit each, in the exit code.
    if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) {
      _exit(99);
    }
    DosFiles asOther({{'C', root.Path()}}, root.Path());
    int answers = 0;
    int bit = 1;
    for (const char* name : {"C:\\BBS\\OURS", "C:\\BBS\\FOREIGN", "C:\\BBS\\FOREIGN-GROUP"}) {
      bool replaceable = false;
      if (asOther.CanReplace(name, replaceable) != platform::kDosOk) _exit(98);
      if (replaceable) answers |= bit;
      bit <<= 1;
    }
    _exit(answers);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0b001) << "only the user's own file in the user's own group";
}

}  // namespace
}  // namespace pc
