/*
 * Checks how DOS file names become host paths on a file system that tells capitals from small
 * letters. A name is cut at its first NUL, its drive letter or the current directory gives the
 * starting folder, and each component is then matched against the real folder entries without
 * regard to case. The result has the host's own spelling, or an error that tells a missing last
 * component from a missing folder on the way. The tests share a small tree with mixed spelling and
 * a drive map that a test may extend.
 */
#include "pc/dos/dos_names.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace pc {
namespace {

using platform::kDosOk;
using platform::kFileNotFound;
using platform::kPathNotFound;

class DosNamesTest : public ::testing::Test {
 protected:
  DosNamesTest() {
    // The names mix capitals and small letters, so a result that merely copied the DOS name would
    // not match.
    root.MakeFolder("BBS/Node");
    root.MakeFolder("Data");
    root.WriteFile("BBS/CONFIG.7", "");
    root.WriteFile("Data/file.txt", "");
    drives = {{'C', root.Path()}};
  }

  testing::TempFolder root;
  // The keys are capital letters; a name may give its drive in either case.
  std::map<char, std::string> drives;
};

TEST_F(DosNamesTest, ResolvesDriveNamesByDosRules) {
  struct Case {
    const char* name;
    NameUse use;
    platform::DosError error;
    const char* path;  // below the drive's folder
  };
  // kNew lets the last component be missing and then keeps its spelling, as with NewFile, but the
  // folders before it must exist. If the file is there after all, the host's spelling wins:
  // config.7 becomes CONFIG.7. Going up from the drive's folder stays there, so C:\..\..\BBS is
  // still BBS. A file in the place of a folder gives kPathNotFound.
  const Case cases[] = {
      {"C:\\BBS\\CONFIG.7", NameUse::kExisting, kDosOk, "BBS/CONFIG.7"},
      {"c:\\bbs\\config.7", NameUse::kExisting, kDosOk, "BBS/CONFIG.7"},
      {"C:\\BBS\\\\CONFIG.7", NameUse::kExisting, kDosOk, "BBS/CONFIG.7"},
      {"C:/BBS//config.7", NameUse::kExisting, kDosOk, "BBS/CONFIG.7"},
      {"C:BBS\\CONFIG.7", NameUse::kExisting, kDosOk, "BBS/CONFIG.7"},
      {"C:\\BBS\\NODE\\..\\CONFIG.7", NameUse::kExisting, kDosOk, "BBS/CONFIG.7"},
      {"C:\\..\\..\\BBS\\.\\CONFIG.7", NameUse::kExisting, kDosOk, "BBS/CONFIG.7"},
      {"C:\\BBS\\CONFIG.8", NameUse::kExisting, kFileNotFound, nullptr},
      {"C:\\BBS\\CONFIG.8", NameUse::kNew, kDosOk, "BBS/CONFIG.8"},
      {"C:\\bbs\\NewFile", NameUse::kNew, kDosOk, "BBS/NewFile"},
      {"C:\\BBS\\config.7", NameUse::kNew, kDosOk, "BBS/CONFIG.7"},
      {"C:\\NOPE\\CONFIG.7", NameUse::kExisting, kPathNotFound, nullptr},
      {"C:\\NOPE\\CONFIG.7", NameUse::kNew, kPathNotFound, nullptr},
      {"C:\\BBS\\CONFIG.7\\X", NameUse::kNew, kPathNotFound, nullptr},
      {"C:\\BBS\\", NameUse::kExisting, kDosOk, "BBS"},
      {"D:\\X", NameUse::kExisting, kPathNotFound, nullptr},
      {"", NameUse::kExisting, kPathNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostName host = ResolveDosName(c.name, drives, "", c.use);
    EXPECT_EQ(host.error, c.error);
    // Rows that expect an error have no path, and what the result holds then is left open.
    if (c.path != nullptr) {
      EXPECT_EQ(host.path, root / c.path);
    }
  }
  EXPECT_EQ(ResolveDosName("C:\\", drives, "").path, root.Path());
}

// Record strings may hold NUL bytes; the host would stop reading a path at the first one,
// after the checks on the components had passed.
TEST_F(DosNamesTest, ANameEndsAtItsFirstNul) {
  using namespace std::string_literals;
  // The s suffix makes a string that keeps the bytes after the NUL; a plain literal would end
  // there before the call. What counts is "C:..", which stays at the drive's folder, and the part
  // with Data is ignored.
  EXPECT_EQ(ResolveDosName("C:..\0\\Data"s, drives, "").path, root.Path());
  EXPECT_EQ(ResolveDosName("C:\\BBS\\CONFIG.7\0.8"s, drives, "").path, root / "BBS/CONFIG.7");
  // Nothing is left before the NUL, so this behaves like an empty name.
  EXPECT_EQ(ResolveDosName("\0C:\\BBS"s, drives, "").error, kPathNotFound);
}

TEST_F(DosNamesTest, MissingDriveFolderIsPathNotFound) {
  drives['E'] = root / "absent";
  EXPECT_EQ(ResolveDosName("E:\\FILE", drives, "").error, kPathNotFound);
  // Even kNew fails, because the missing part is the folder and not the last component.
  EXPECT_EQ(ResolveDosName("E:\\FILE", drives, "", NameUse::kNew).error, kPathNotFound);
}

TEST_F(DosNamesTest, RelativeNamesUseTheCurrentDirectory) {
  // The current directory is a host path, not a DOS name.
  const std::string current = root / "BBS";
  EXPECT_EQ(ResolveDosName("config.7", drives, current).path, root / "BBS/CONFIG.7");
  // Goes up from BBS to the root and down into Data, with both names corrected to the host's
  // spelling.
  EXPECT_EQ(ResolveDosName("..\\data\\FILE.TXT", drives, current).path, root / "Data/file.txt");
  EXPECT_EQ(ResolveDosName("kelvo.src", drives, current).error, kFileNotFound);
}

TEST_F(DosNamesTest, HostAbsolutePathsWorkAsTheyAre) {
  // The empty drive map shows that a host path needs no drive.
  EXPECT_EQ(ResolveDosName(root / "BBS/CONFIG.7", {}, "").path, root / "BBS/CONFIG.7");
  EXPECT_EQ(ResolveDosName(root / "bbs\\config.7", {}, "").path, root / "BBS/CONFIG.7");
}

TEST_F(DosNamesTest, ExactMatchWinsOverOtherCasesAndTheChoiceIsStable) {
  root.WriteFile("Mixed", "");
  root.WriteFile("MIXED", "");
  EXPECT_EQ(ResolveDosName("C:\\Mixed", drives, "").path, root / "Mixed");
  EXPECT_EQ(ResolveDosName("C:\\MIXED", drives, "").path, root / "MIXED");
  // Neither file is spelled this way, so both match equally well. The pick is MIXED, first in byte
  // order, and must not hang on the order in which the host lists the folder.
  EXPECT_EQ(ResolveDosName("C:\\mixed", drives, "").path, root / "MIXED");
}

TEST_F(DosNamesTest, FolderOnTheWayMustBeAFolderEvenWhenAFileSharesItsName) {
  root.WriteFile("data", "");  // a file "data" beside the folder "Data"
  // DATA matches both entries when case is ignored. As a component follows it, the file must be
  // passed over, or the lookup would end in kPathNotFound.
  EXPECT_EQ(ResolveDosName("C:\\DATA\\FILE.TXT", drives, "").path, root / "Data/file.txt");
}

}  // namespace
}  // namespace pc
