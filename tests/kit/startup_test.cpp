#include "kit/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/time.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/program_end.h"

namespace {

using testing_support::BbsFolder;
using testing_support::ExitCodeOf;
using testing_support::KitOnMachine;
using testing_support::ReadWholeFile;
using testing_support::RecordBytes;
using testing_support::WriteWholeFile;

constexpr char kBanner[] = "Vantor/Q DoorKit (Uart) v1.0 BETA";
const std::string kRule(75, '-');

// Strips blanks from the end only, so leading blanks in a row still count in a comparison. A row
// of nothing but blanks becomes an empty string.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A BBS on drive C: and a fresh emulated PC whose kit starts on it.
class StartupTest : public testing::Test {
 protected:
  // The records are on disk before each test body runs. A test that changes bbs.config, bbs.drop
  // or bbs.node afterwards must call Write() again, while bbs.system is picked up when the machine
  // is built.
  StartupTest() { bbs.Write(); }

  // Builds the machine from the BBS as it stands, then runs the kit's initialisation.
  std::optional<int> Start(std::vector<std::string> arguments = {"1"}) {
    // Each call replaces the previous machine and kit, so m-> refers to the latest start and
    // nothing in memory carries over. Only the files in the BBS folder do.
    m = std::make_unique<KitOnMachine>(bbs.Machine(std::move(arguments)));
    return ExitCodeOf([&] { kit::KitInitialise(m->kit); });
  }
  std::string Row(int row) { return TrimRight(m->ScreenRow(row)); }
  // The three rows KitFatal leaves at the top of the cleared screen.
  void ExpectFatal(const std::string& message) {
    // Only the start of the banner row is compared, while the rule and the message must match
    // their whole rows apart from trailing blanks.
    EXPECT_TRUE(Row(1).starts_with(kBanner)) << Row(1);
    EXPECT_EQ(Row(2), kRule);
    EXPECT_EQ(Row(3), message);
  }

  // Declared before m, so it is destroyed after it: the machine and its open files go before the
  // folder they work on.
  BbsFolder bbs;
  // Null until Start() or the test itself builds a machine. It stays valid after a stop, which
  // lets tests look at the screen and the kit then.
  std::unique_ptr<KitOnMachine> m;
};

using testing_support::PrintTo;

struct NodeCase {
  std::string argument;
  int node;  // 0: refused
};

std::string CaseNameOf(const NodeCase& row) {
  return "Argument" + testing_support::CaseName(row.argument);
}

class NodeArgumentTest : public StartupTest, public testing::WithParamInterface<NodeCase> {};

TEST_P(NodeArgumentTest, TakesWholeNumbersFrom1To255) {
  const NodeCase& c = GetParam();
  // An accepted number needs records for that node, so the folder is rewritten for it first. The
  // two extra arguments show that only the first one is used.
  if (c.node != 0) {
    bbs.node = c.node;
    bbs.Write();
    EXPECT_EQ(Start({c.argument, "ignored", "too"}), std::nullopt);
    EXPECT_EQ(m->kit.nodeNumber, c.node);
  } else {
    // A refused number is a stop with exit code 0 and a message, not an error code.
    EXPECT_EQ(Start({c.argument}), 0);
    ExpectFatal("■ Invalid Node Number!");
  }
}

INSTANTIATE_TEST_SUITE_P(Arguments, NodeArgumentTest,
                         testing::Values(NodeCase{"1", 1}, NodeCase{"255", 255}, NodeCase{"+7", 7},
                                         NodeCase{"$0A", 10}, NodeCase{" 12", 12}, NodeCase{"0", 0},
                                         NodeCase{"256", 0}, NodeCase{"300", 0}, NodeCase{"-1", 0},
                                         NodeCase{"7x", 0}, NodeCase{"", 0},
                                         NodeCase{"4294967297", 0}),
                         testing_support::ByCaseName());

TEST_F(StartupTest, NoArgumentShowsTheUsage) {
  EXPECT_EQ(Start({}), 0);
  ExpectFatal("Usage  : DOORNAME <Node Number>");
}

// Only the first 80 characters of the argument count: blanks before the number may push it
// out of them.
TEST_F(StartupTest, TheArgumentIsCutTo80Characters) {
  // 79 blanks and "1x" make 81 characters. The cut drops the x, which would otherwise have the
  // number refused as 7x is.
  EXPECT_EQ(Start({std::string(79, ' ') + "1x"}), std::nullopt);
  EXPECT_EQ(m->kit.nodeNumber, 1);
  // Here the digit is the 81st character, so only blanks are left and the argument is refused.
  EXPECT_EQ(Start({std::string(80, ' ') + "1"}), 0);
  ExpectFatal("■ Invalid Node Number!");
}

TEST_F(StartupTest, WithoutSystemItSaysHowToSetIt) {
  // The empty string stands for a variable that is set to nothing, and nullptr for one that is not
  // in the environment at all. Both must give the same advice.
  for (const char* value : std::initializer_list<const char*>{"", nullptr}) {
    bbs.system = value ? value : "";
    pc::MachineConfig config = bbs.Machine();
    if (!value) config.environment.clear();
    m = std::make_unique<KitOnMachine>(config);
    EXPECT_EQ(ExitCodeOf([&] { kit::KitInitialise(m->kit); }), 0);
    ExpectFatal("■ You Must have enviroment SYSTEM set to point to your bbs path!");
    EXPECT_EQ(Row(4), "■ Example: SET SYSTEM=C:\\BBS\\");
  }
}

TEST_F(StartupTest, SystemGetsOneTrailingBackslash) {
  // The backslash is added when it is missing and not doubled when it is there.
  for (const std::string system : {"C:\\BBS", "C:\\BBS\\"}) {
    bbs.system = system;
    EXPECT_EQ(Start(), std::nullopt);
    EXPECT_EQ(m->kit.bbsDir, "C:\\BBS\\");
  }
}

TEST_F(StartupTest, SystemIsCutTo80CharactersAndTheBackslashMustFit) {
  bbs.system = std::string(80, 'x');
  // With 80 characters there is no room for the backslash. The stop comes from the records not
  // being found under such a path, yet bbsDir can still be read from the stopped kit.
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(m->kit.bbsDir, std::string(80, 'x'));
  // 79 characters leave exactly one place, which the backslash takes.
  bbs.system = std::string(79, 'x');
  Start();
  EXPECT_EQ(m->kit.bbsDir, std::string(79, 'x') + "\\");
  // The value is cut to 80 before the backslash is considered, so ten characters are lost and none
  // is added.
  bbs.system = std::string(90, 'x');
  Start();
  EXPECT_EQ(m->kit.bbsDir, std::string(80, 'x'));
}

// The directory already ends in a backslash and the message shows a second one before the file
// name. The lower-case value shows that the capitals are made for the message.
TEST_F(StartupTest, MissingConfigNamesItInCapitalsWithTheDoubledBackslash) {
  std::filesystem::remove(bbs.ConfigPath());
  bbs.system = "c:\\bbs";
  EXPECT_EQ(Start(), 0);
  ExpectFatal("■ File Not Found: C:\\BBS\\\\CONFIG.1");
}

// The capitals belong to the message only: the stored directory keeps the case of the environment
// value.
TEST_F(StartupTest, ALowerCaseSystemValueIsUsedAsWritten) {
  bbs.system = "c:\\bbs";
  EXPECT_EQ(Start(), std::nullopt);
  EXPECT_EQ(m->kit.bbsDir, "c:\\bbs\\");
}

// A folder of the right name gives the same message as a missing file, not an I/O error code.
TEST_F(StartupTest, AFolderWhereTheConfigShouldBeIsNotFound) {
  std::filesystem::remove(bbs.ConfigPath());
  std::filesystem::create_directory(bbs.ConfigPath());
  EXPECT_EQ(Start(), 0);
  ExpectFatal("■ File Not Found: C:\\BBS\\\\CONFIG.1");
}

// The config is present, so start-up gets as far as the drop file, which it looks for in the
// folder the config names. That folder is given without a trailing backslash, and the message
// shows a single one.
TEST_F(StartupTest, MissingDropFileNamesTheDropFolderInCapitals) {
  bbs.config.setDropFileDir("c:\\bbs\\drop");
  bbs.Write();
  EXPECT_EQ(Start(), 0);
  ExpectFatal("■ File Not Found: C:\\BBS\\DROP\\VQDOOR.1");
}

TEST_F(StartupTest, LoadsBothRecordsWhole) {
  // 9999 and 1452 are the first indexes missing from the shortened records in
  // ShortRecordsStopWithDiskReadError, so a read that stops early would lose these marks.
  bbs.config.bytes[9999] = 0x5A;
  bbs.drop.bytes[1452] = 0xA5;
  bbs.drop.setUserName("Ada");
  bbs.Write();
  EXPECT_EQ(Start(), std::nullopt);
  EXPECT_EQ(RecordBytes(m->kit.config), RecordBytes(bbs.config));
  EXPECT_EQ(RecordBytes(m->kit.drop), RecordBytes(bbs.drop));
}

TEST_F(StartupTest, LongerRecordsAreReadUpToTheirSize) {
  WriteWholeFile(bbs.ConfigPath(), RecordBytes(bbs.config) + "extra");
  WriteWholeFile(bbs.DropPath(), RecordBytes(bbs.drop) + "extra");
  EXPECT_EQ(Start(), std::nullopt);
  EXPECT_EQ(m->kit.drop.userName(), "Test Caller");
  EXPECT_EQ(ExitCodeOf([&] { kit::KitShutdown(m->kit); }), std::nullopt);
  // The saved record has its fixed size again, so the extra bytes that followed it are gone after
  // a shut-down.
  EXPECT_EQ(bbs.DropBytes().size(), 1453u);
}

// A record shorter than its size is the I/O error stop (100), and the drop file stays.
TEST_F(StartupTest, ShortRecordsStopWithDiskReadError) {
  const std::string drop = RecordBytes(bbs.drop);
  // One byte short is enough: the record has 1453 bytes and the file gets 1452.
  WriteWholeFile(bbs.DropPath(), drop.substr(0, 1452));
  EXPECT_EQ(Start(), 100);
  EXPECT_EQ(bbs.DropBytes(), drop.substr(0, 1452));

  // Brings the drop file back to full length, so that the short config alone causes the second
  // stop.
  bbs.Write();
  WriteWholeFile(bbs.ConfigPath(), RecordBytes(bbs.config).substr(0, 9999));
  EXPECT_EQ(Start(), 100);
  EXPECT_EQ(bbs.DropBytes(), drop);
}

// Both records are opened for reading and writing, so a read-only one is access denied.
TEST_F(StartupTest, ReadOnlyRecordsStopWithAccessDenied) {
  // Without the owner's write permission the host file acts as a read-only DOS file, and opening
  // it gives error 5.
  std::filesystem::permissions(bbs.DropPath(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(Start(), 5);

  bbs.Write();
  // The drop file becomes writable again before the config loses its permission, so the second
  // stop is due to the config alone.
  std::filesystem::permissions(bbs.DropPath(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  bbs.Write();
  std::filesystem::permissions(bbs.ConfigPath(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(Start(), 5);
}

TEST_F(StartupTest, EmulationIsAnsOnlyForExactlyAns) {
  // The comparison is exact and respects case. Lower or mixed case, a shorter text and an empty
  // field all fall back to ASC.
  for (const std::string value : {"ANS", "ans", "AnS", "ASC", "", "AN"}) {
    bbs.drop.setCallerEmulation(value);
    bbs.Write();
    Start();
    EXPECT_EQ(m->kit.emulation, value == "ANS" ? "ANS" : "ASC") << value;
  }
}

TEST_F(StartupTest, CaptureOnCreatesAnEmptyFileOrAddsToTheOldOne) {
  bbs.drop.setCaptureOn(true);
  bbs.Write();
  EXPECT_EQ(Start(), std::nullopt);
  EXPECT_TRUE(m->kit.captureFile.IsOpen());
  EXPECT_EQ(ReadWholeFile(bbs.CapturePath()), "");
  EXPECT_EQ(ExitCodeOf([&] { kit::KitShutdown(m->kit); }), std::nullopt);
  EXPECT_FALSE(m->kit.captureFile.IsOpen());

  // 0x1A is the DOS end-of-text mark. Appending starts at the mark and not after it, so "new"
  // follows "old text" directly; otherwise a DOS program would stop reading before the added text.
  WriteWholeFile(bbs.CapturePath(), "old text\x1A");
  EXPECT_EQ(Start(), std::nullopt);
  EXPECT_EQ(m->kit.pc.files.WriteText(m->kit.captureFile, "new"), platform::kDosOk);
  kit::KitShutdown(m->kit);
  EXPECT_EQ(ReadWholeFile(bbs.CapturePath()), "old textnew");
}

TEST_F(StartupTest, CaptureOffLeavesTheCaptureFileAlone) {
  Start();
  EXPECT_FALSE(m->kit.captureFile.IsOpen());
  EXPECT_FALSE(testing_support::PathExists(bbs.CapturePath()));
}

// Positions count from 1 on the whole screen, not within the window that start-up sets.
struct CursorCase {
  bool statusBar;
  int column, row;        // where the cursor is when start-up begins
  int endColumn, endRow;  // where start-up leaves it
};

std::string CaseNameOf(const CursorCase& c) {
  return std::string(c.statusBar ? "BarShown" : "NoBar") + "FromColumn" + std::to_string(c.column) +
         "Row" + std::to_string(c.row);
}

class StartupCursorTest : public StartupTest, public testing::WithParamInterface<CursorCase> {};

TEST_P(StartupCursorTest, TheWindowIsSetAndTheCursorComesBack) {
  const CursorCase& c = GetParam();
  bbs.drop.setStatusBarOn(c.statusBar);
  bbs.Write();
  // The machine is built here and not by Start(), because the cursor must be placed between
  // building it and initialising the kit.
  m = std::make_unique<KitOnMachine>(bbs.Machine());
  platform::Console& console = m->pc().console;
  console.GotoXY(c.column, c.row);
  EXPECT_EQ(ExitCodeOf([&] { kit::KitInitialise(m->kit); }), std::nullopt);

  // The kit remembers where the cursor was at the beginning, even in the cases where start-up
  // leaves it elsewhere.
  EXPECT_EQ(m->kit.kitColumn, c.column);
  EXPECT_EQ(m->kit.kitRow, c.row);
  EXPECT_EQ(m->kit.screenRows, 25);
  // The status bar takes rows 1 and 2, so the window begins at row 3 when it is shown.
  EXPECT_EQ(console.WindowTop(), c.statusBar ? 3 : 1);
  EXPECT_EQ(console.WindowBottom(), 25);
  EXPECT_EQ(console.WindowLeft(), 1);
  EXPECT_EQ(console.WindowRight(), 80);
  // The console's row is window-relative.
  EXPECT_EQ(console.Column(), c.endColumn);
  // With the window top at 3, a console row of 8 is screen row 8 + 3 - 1 = 10.
  EXPECT_EQ(console.Row() + console.WindowTop() - 1, c.endRow);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupCursorTest,
                         testing::Values(CursorCase{true, 40, 10, 40, 10},
                                         CursorCase{false, 40, 10, 1, 10},
                                         CursorCase{true, 5, 1, 1, 3}, CursorCase{true, 5, 2, 1, 3},
                                         CursorCase{false, 7, 1, 1, 2},
                                         CursorCase{false, 1, 25, 1, 25}),
                         testing_support::ByCaseName());

TEST_F(StartupTest, ScreenRowsComeFromTheConsoleWindow) {
  pc::MachineConfig config = bbs.Machine();
  // A height other than 25 shows that the row count is read from the console and not fixed.
  config.rows = 50;
  m = std::make_unique<KitOnMachine>(config);
  EXPECT_EQ(ExitCodeOf([&] { kit::KitInitialise(m->kit); }), std::nullopt);
  EXPECT_EQ(m->kit.screenRows, 50);
  EXPECT_EQ(m->pc().console.WindowBottom(), 50);
}

TEST_F(StartupTest, StampsAreTakenAtTheStartAndTheEndOfStartup) {
  m = std::make_unique<KitOnMachine>(bbs.Machine());
  m->clock().Set(5000);
  // Set beforehand so that the check below proves start-up clears the flag.
  m->kit.twoMinuteWarned = true;
  kit::KitInitialise(m->kit);
  EXPECT_EQ(m->kit.startTicks, 5000);
  EXPECT_EQ(m->kit.lastKeyTicks, 5000);
  EXPECT_EQ(m->kit.lastRefreshTicks, 5000);
  EXPECT_FALSE(m->kit.twoMinuteWarned);
}

// Shut-down writes the seconds left into timeLeft and every other byte as it was read.
TEST_F(StartupTest, ShutdownWritesTheTimeLeftAndKeepsEveryOtherByte) {
  // Fills the record with a pattern in which neighbouring bytes differ, so a lost, shifted or
  // cleared byte shows up. The setters that follow then give the fields start-up acts on known
  // values.
  for (std::size_t i = 0; i < kit::DropRecord::kSize; ++i) {
    bbs.drop.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  bbs.drop.setUserName("Bob");
  bbs.drop.setLocalMode(true);
  bbs.drop.setStatusBarOn(false);
  bbs.drop.setCaptureOn(false);
  bbs.drop.bytes[759] = 0x42;
  bbs.drop.bytes[1452] = 0x99;
  bbs.drop.setTimeLeft(600);
  bbs.Write();
  ASSERT_EQ(Start(), std::nullopt);
  // The PC clock runs at about 18.2 ticks a second, so 1100 ticks are 60 whole seconds and 600
  // becomes 540.
  m->clock().Advance(1100);
  EXPECT_EQ(ExitCodeOf([&] { kit::KitShutdown(m->kit); }), std::nullopt);

  kit::DropRecord expected = bbs.drop;
  expected.setTimeLeft(540);
  EXPECT_EQ(bbs.DropBytes(), RecordBytes(expected));
  // The new record is first written under this name and then takes the drop file's place, so the
  // name must be gone after a good save.
  EXPECT_FALSE(testing_support::PathExists(bbs.InBbs("VQNEW1.TMP")));
}

// Shut-down runs with whatever the sysop's keys left in the record.
TEST_F(StartupTest, ShutdownWritesFlagsChangedWhileTheDoorRan) {
  Start();
  m->kit.drop.setFlagS(true);
  kit::AdjustTime(m->kit, -300);
  kit::KitShutdown(m->kit);
  EXPECT_TRUE(bbs.ReadDrop().flagS());
  EXPECT_EQ(bbs.ReadDrop().timeLeft(), 300);
}

// When the new record cannot be written, the BBS's record stays as it was.
TEST_F(StartupTest, AFailedSaveKeepsTheOldDropFile) {
  Start();
  const std::string old = bbs.DropBytes();
  // Time has to pass, or a save that went through could write the same bytes and the comparison
  // would prove nothing.
  m->clock().Advance(1100);
  std::filesystem::create_directory(bbs.InBbs("VQNEW1.TMP"));  // the new record has no room
  const std::optional<int> code = ExitCodeOf([&] { kit::KitShutdown(m->kit); });
  // Stops the test here if shut-down returned normally, since the next line reads the optional's
  // value.
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_EQ(bbs.DropBytes(), old);
}

TEST_F(StartupTest, AFailedReplaceStopsWithItsErrorAndLeavesNoTemporaryFile) {
  Start();
  const std::string old = bbs.DropBytes();
  std::filesystem::remove(bbs.DropPath());
  // The temporary file can be written, but it cannot replace a folder. The failure therefore comes
  // at the last step, and the temporary file must still be removed.
  std::filesystem::create_directory(bbs.DropPath());  // the drop file became a folder
  const std::optional<int> code = ExitCodeOf([&] { kit::KitShutdown(m->kit); });
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_FALSE(testing_support::PathExists(bbs.InBbs("VQNEW1.TMP")));
}

}  // namespace
