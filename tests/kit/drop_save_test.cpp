// Shut-down's save of the drop record wherever the BBS keeps it: replaced in one step where the
// folder allows it, keeping the old file's mode and owner; rewritten in place in a read-only
// folder or where other names share the file; never written through a link planted at the
// temporary name; and the I/O error stop, with the old record whole, when it cannot be saved.
// A file that already holds the record is left as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kit/startup.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/program_end.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ExitCodeOf;
using testing_support::PathExists;
using testing_support::ReadWholeFile;
using testing_support::RecordBytes;
using testing_support::WriteWholeFile;

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

class DropSaveTest : public testing::Test {
 protected:
  DropSaveTest() {
    bbs.drop.setTimeLeft(600);
    bbs.drop.bytes[1452] = 0x5A;  // a reserved byte, written back as it was read
    bbs.Write();
  }

  // Starts the kit, lets a minute pass and changes a flag, so the record to save differs from
  // the one on disk.
  void Start(pc::MachineConfig config) {
    m = std::make_unique<testing_support::KitOnMachine>(std::move(config));
    ASSERT_EQ(ExitCodeOf([&] { kit::KitInitialise(m->kit); }), std::nullopt);
    m->clock().Advance(1100);  // a minute
    m->kit.drop.setFlagF(true);
    expected = bbs.drop;
    expected.setTimeLeft(540);
    expected.setFlagF(true);
  }
  void Start() { Start(bbs.Machine()); }
  std::optional<int> Shutdown() {
    return ExitCodeOf([&] { kit::KitShutdown(m->kit); });
  }

  struct stat Info(const std::string& path) const {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
  }
  void LockBbsFolder() const { ASSERT_EQ(chmod(bbs.BbsPath().c_str(), 0555), 0); }
  std::string TempPath() const { return bbs.InBbs("VQNEW1.TMP"); }
  std::string Elsewhere() const { return outside / "elsewhere"; }

  testing_support::BbsFolder bbs;
  testing_support::TempDir outside;  // where a planted link points
  std::unique_ptr<testing_support::KitOnMachine> m;
  kit::DropRecord expected;
};

TEST_F(DropSaveTest, AReadOnlyFolderHasItsWritableDropFileRewrittenInPlace) {
  Start();
  WriteWholeFile(bbs.DropPath(), RecordBytes(bbs.drop) + std::string(200, 'x'));
  ASSERT_EQ(chmod(bbs.DropPath().c_str(), 0640), 0);
  const ino_t file = Info(bbs.DropPath()).st_ino;
  LockBbsFolder();

  EXPECT_EQ(Shutdown(), std::nullopt);
  EXPECT_EQ(bbs.DropBytes(), RecordBytes(expected)) << "cut after the record";
  EXPECT_EQ(Info(bbs.DropPath()).st_ino, file);
  EXPECT_EQ(Info(bbs.DropPath()).st_mode & 07777, 0640u);
  EXPECT_FALSE(PathExists(TempPath()));
}

TEST_F(DropSaveTest, AFileWithAnotherNameIsRewrittenSoBothNamesShowTheNewRecord) {
  Start();
  const std::string other = bbs.InBbs("NODE1.DRP");
  ASSERT_EQ(link(bbs.DropPath().c_str(), other.c_str()), 0);
  EXPECT_EQ(Shutdown(), std::nullopt);
  EXPECT_EQ(bbs.DropBytes(), RecordBytes(expected));
  EXPECT_EQ(ReadWholeFile(other), RecordBytes(expected));
  EXPECT_EQ(Info(bbs.DropPath()).st_nlink, 2u);
}

TEST_F(DropSaveTest, TheReplacedFileKeepsTheOldOnesModeAndOwner) {
  Start();
  ASSERT_EQ(chmod(bbs.DropPath().c_str(), 0640), 0);
  const bool superuser = geteuid() == 0;
  if (superuser) {
    ASSERT_EQ(chown(bbs.DropPath().c_str(), kOtherUser, kOtherGroup), 0);
  }
  const ino_t old = Info(bbs.DropPath()).st_ino;

  EXPECT_EQ(Shutdown(), std::nullopt);
  EXPECT_EQ(bbs.DropBytes(), RecordBytes(expected));
  const struct stat after = Info(bbs.DropPath());
  EXPECT_NE(after.st_ino, old) << "a new file took the old one's place";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (superuser) {
    EXPECT_EQ(after.st_uid, kOtherUser);
    EXPECT_EQ(after.st_gid, kOtherGroup);
  }
  EXPECT_FALSE(PathExists(TempPath()));
}

// Whatever is found at the temporary name, a link to another file, a link to nothing or a file
// a stopped run left, is removed as a name and the record saved beside it.
TEST_F(DropSaveTest, WhatIsFoundAtTheTemporaryNameIsNeverWrittenThrough) {
  struct Case {
    const char* what;
    bool target;  // a file behind the link
    bool link;
  };
  for (const Case& c : {Case{"a link to a file", true, true}, Case{"a dangling link", false, true},
                        Case{"a file left behind", false, false}}) {
    SCOPED_TRACE(c.what);
    bbs.Write();
    std::filesystem::remove(Elsewhere());
    if (c.target) WriteWholeFile(Elsewhere(), "not the drop record");
    if (c.link) {
      ASSERT_EQ(symlink(Elsewhere().c_str(), TempPath().c_str()), 0);
    } else {
      WriteWholeFile(TempPath(), "half a record");
    }
    Start();

    EXPECT_EQ(Shutdown(), std::nullopt);
    EXPECT_EQ(bbs.DropBytes(), RecordBytes(expected));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(bbs.DropPath())));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(TempPath())));
    if (c.target) {
      EXPECT_EQ(ReadWholeFile(Elsewhere()), "not the drop record");
    } else {
      EXPECT_FALSE(PathExists(Elsewhere()));
    }
  }
}

// No way to save it: the I/O error stop with its number, and the BBS's record as it was.
TEST_F(DropSaveTest, ADropFileThatCannotBeSavedStopsAndStaysWhole) {
  struct Case {
    const char* what;
    const char* faults;  // PC_FAULTS
    bool lockFolder;
    bool lockFile;
    int exitCode;
  };
  const Case cases[] = {
      {"read-only file in a read-only folder", "", true, true, 5},
      {"refused open in place", "open:VQDOOR.1:3", true, false, 5},  // after load and look
      {"refused write in place", "write:VQDOOR.1", true, false, 101},
      {"refused create of the new file", "open:VQNEW*", false, false, 5},
      {"refused write of the new file", "write:VQNEW*", false, false, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.Write();
    const std::string old = bbs.DropBytes();
    pc::MachineConfig config = bbs.Machine();
    if (*c.faults != '\0') {
      auto faults = pc::ParseFaultPlan(c.faults);
      ASSERT_TRUE(faults) << faults.error().message;
      config.faults = *std::move(faults);
    }
    Start(std::move(config));
    if (c.lockFile) {
      ASSERT_EQ(chmod(bbs.DropPath().c_str(), 0444), 0);
    }
    if (c.lockFolder) LockBbsFolder();

    EXPECT_EQ(Shutdown(), c.exitCode);
    EXPECT_EQ(bbs.DropBytes(), old);
    EXPECT_FALSE(PathExists(TempPath()));
    ASSERT_EQ(chmod(bbs.BbsPath().c_str(), 0755), 0);
    ASSERT_EQ(chmod(bbs.DropPath().c_str(), 0644), 0);
  }
}

// A record that did not change is not written at all: the file the BBS wrote stays, its time
// and its number too, and nothing is made at the temporary name. A file that holds more or less
// than the record is saved, so that it ends up holding exactly the record.
TEST_F(DropSaveTest, OnlyAFileThatDoesNotHoldTheRecordIsWritten) {
  struct Case {
    const char* what;
    std::string tail;  // what the file holds after the record
    bool cut;          // the file holds the record less its last byte
    bool written;
  };
  const Case cases[] = {
      {"the record itself", "", false, false},
      {"the record and a byte more", "x", false, true},
      {"the record less a byte", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.Write();
    std::string bytes = RecordBytes(bbs.drop) + c.tail;
    m = std::make_unique<testing_support::KitOnMachine>(bbs.Machine());
    ASSERT_EQ(ExitCodeOf([&] { kit::KitInitialise(m->kit); }), std::nullopt);
    if (c.cut) bytes.pop_back();
    WriteWholeFile(bbs.DropPath(), bytes);
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, bbs.DropPath().c_str(), past, 0), 0);
    const ino_t file = Info(bbs.DropPath()).st_ino;

    EXPECT_EQ(Shutdown(), std::nullopt);
    EXPECT_EQ(bbs.DropBytes(), RecordBytes(bbs.drop));
    EXPECT_EQ(Info(bbs.DropPath()).st_ino != file, c.written) << "a new file took its place";
    EXPECT_EQ(Info(bbs.DropPath()).st_mtim.tv_sec != past[1].tv_sec, c.written);
    EXPECT_FALSE(PathExists(TempPath()));
  }
}

// The capture file is written through its name only: a link there stops start-up with access
// denied, and what it points to stays as it was.
TEST_F(DropSaveTest, ACaptureFileThatIsALinkIsNotOpened) {
  bbs.drop.setCaptureOn(true);
  bbs.Write();
  for (const bool target : {true, false}) {
    SCOPED_TRACE(target ? "a link to a file" : "a dangling link");
    std::filesystem::remove(bbs.CapturePath());
    std::filesystem::remove(Elsewhere());
    if (target) WriteWholeFile(Elsewhere(), "someone's file");
    ASSERT_EQ(symlink(Elsewhere().c_str(), bbs.CapturePath().c_str()), 0);
    m = std::make_unique<testing_support::KitOnMachine>(bbs.Machine());
    EXPECT_EQ(ExitCodeOf([&] { kit::KitInitialise(m->kit); }), 5);
    EXPECT_EQ(ReadWholeFile(Elsewhere()),
              target ? std::optional<std::string>("someone's file") : std::nullopt);
  }
}

}  // namespace
