// The built door, started as a BBS starts it: node number, SYSTEM, drive C:, the BBS folder as
// the current directory. What it leaves: exit code, the sysop's screen, the drop file.
#include <elf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/caller_session.h"
#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BbsFolder;
using testing_support::DoorResult;
using testing_support::ProgramRun;
using testing_support::ReadWholeFile;
using testing_support::RecordBytes;
using testing_support::RunDoor;
using testing_support::WriteWholeFile;

// Starts the door with the folder's environment and the BBS folder as current directory, and
// returns its result. It does not write the folder, so records changed in memory reach the door
// only if the test has called Write() first. The default argument is node 1, which is where the 1
// in VQDOOR.1 and CONFIG.1 comes from.
DoorResult RunOn(const BbsFolder& bbs, std::vector<std::string> arguments = {"1"}) {
  ProgramRun run;
  run.arguments = std::move(arguments);
  run.environment = bbs.Environment();
  run.directory = bbs.BbsPath();
  return RunDoor(run);
}

// A plain search through the whole screen, so it says nothing about the row a text stands on, its
// order or how often it appears.
bool Shows(const DoorResult& result, const std::string& text) {
  return result.screen.find(text) != std::string::npos;
}

TEST(LocalRunTest, RewritesTheDropFileWithTheTimeLeftAndEveryOtherByteAsItWas) {
  BbsFolder bbs;
  // The pattern must go in before the setters, which then put usable values over the fields the
  // run depends on. As 13 is odd, 256 bytes in a row all differ (byte 0 is 1, byte 1 is 14, byte
  // 20 is 261, kept as 5), so a byte that is cleared or shifted shows in the comparison below.
  for (std::size_t i = 0; i < kit::DropRecord::kSize; ++i) {
    bbs.drop.bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  bbs.drop.setUserName("Ada Quill");
  bbs.drop.setCallerEmulation("ANS");
  bbs.drop.setLocalMode(true);
  bbs.drop.setStatusBarOn(false);
  bbs.drop.setCaptureOn(true);
  bbs.drop.setTimeLeft(3600);
  bbs.Write();

  // Taken before the door starts and read after it has ended, so the measured span is at least as
  // long as any time the door can rightly charge.
  const auto before = std::chrono::steady_clock::now();
  const DoorResult result = RunOn(bbs);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
  ASSERT_EQ(result.exitCode, 0) << result.errors << result.screen;

  const kit::DropRecord after = bbs.ReadDrop();
  // Rounded up, with one second more for counting in whole seconds: a run of 0.4 s gives 1 + 1 =
  // 2, so a time left from 3598 to 3600 passes.
  const auto mostLost = static_cast<std::int32_t>(std::ceil(took.count())) + 1;
  EXPECT_LE(after.timeLeft(), 3600);
  EXPECT_GE(after.timeLeft(), 3600 - mostLost);
  // The time left was checked against its range above, so its actual value is copied into the
  // expected record. What remains is an exact comparison of all the other bytes.
  kit::DropRecord expected = bbs.drop;
  expected.setTimeLeft(after.timeLeft());
  EXPECT_EQ(bbs.DropBytes(), RecordBytes(expected));
  EXPECT_FALSE(testing_support::PathExists(bbs.InBbs("VQNEW1.TMP")));

  EXPECT_TRUE(Shows(result, "Bob wrote: ")) << result.screen;
  EXPECT_TRUE(Shows(result, "Hello")) << result.screen;
  // A missing capture file counts as an empty one here, so it fails the check below instead of
  // stopping the test on an empty optional.
  const std::string capture = ReadWholeFile(bbs.CapturePath()).value_or("");
  EXPECT_NE(capture.find("Hello"), std::string::npos) << "the capture file holds what was sent";
}

// Whether the program is linked dynamically, so that a preloaded library can reach it.
bool LinkedDynamically(const std::string& program) {
  // Reads the ELF header and walks the program headers to a PT_INTERP segment, which names the
  // dynamic loader. That loader is what acts on LD_PRELOAD, so without the segment a preloaded
  // library is never loaded. A file that cannot be read, or that ends too early, counts as not
  // dynamic.
  std::ifstream in(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    // The step from one header to the next is the size the file itself states. With e_phoff 64 and
    // e_phentsize 56, header 2 is read at 64 + 2 * 56 = 176.
    in.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

// The host's clock jumps an hour ahead while the caller waits at the pause (a night of the
// change to summer time): the time the caller used is what passed, not what the clock shows.
TEST(LocalRunTest, ADaylightSavingChangeDuringTheCallCostsNoTime) {
  // Checked first, because in a static program the clock would simply not jump and the test would
  // pass without having tested anything.
  if (!LinkedDynamically(LUMBRACK_BINARY)) {
    GTEST_SKIP() << "the door is linked statically here, so no library can move its clock; the "
                    "sanitizer builds run this";
  }
  const std::string fakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  // A missing library has to fail here: the loader only warns about a preload it cannot find and
  // runs the program without it, again with no jump.
  ASSERT_TRUE(testing_support::PathExists(fakeTime)) << "scripts/setup.sh installs faketime";
  BbsFolder bbs;
  testing_support::ArrangeCaller(bbs);
  // Less than the hour the clock jumps. If the jump were charged, 600 - 3600 would leave nothing,
  // and the call would be out of time.
  bbs.drop.setTimeLeft(600);
  bbs.Write();
  const auto before = std::chrono::steady_clock::now();
  // The last argument adds to the door's environment only, so this test's own clock stays true.
  // The @ makes the faked clock start at that moment and run on from there, so it reaches the
  // change about two seconds into the door's run.
  testing_support::CallerSession session(
      bbs, ",raw", "",
      {// Two seconds before Berlin's clocks go from 02:00 to 03:00.
       "TZ=Europe/Berlin", "LD_PRELOAD=" + fakeTime,
       // In the AddressSanitizer build the preloaded library comes before the sanitizer's
       // run-time, which it would refuse; that order is harmless here, as the library only
       // answers the clock.
       "ASAN_OPTIONS=verify_asan_link_order=0", "FAKETIME=@2026-03-29 01:59:58"});
  // The wait below has to start with the door already at its pause, so that the three seconds are
  // spent inside the call.
  ASSERT_TRUE(session.ReadUntilShown(testing_support::kPromptText)) << session.screen().Text();
  // The caller answers the pause three seconds after it saw it, across the clock's jump.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  session.caller().Type(" ");
  const std::optional<int> exitCode = session.door().Wait(std::chrono::seconds(60));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(exitCode.has_value());
  ASSERT_EQ(*exitCode, 0) << session.door().Errors();
  const kit::DropRecord after = bbs.ReadDrop();
  // One second of slack for whole-second counting: three seconds were waited, and at least two
  // must have been charged.
  EXPECT_LE(after.timeLeft(), 600 - 2) << "the three seconds at the pause count";
  // The lower bound comes from the real duration: a run of 4.2 s gives 600 - 5 - 1 = 594. A
  // charged hour would fall far below it.
  EXPECT_GE(after.timeLeft(), 600 - static_cast<std::int32_t>(std::ceil(took.count())) - 1)
      << "only the time that passed counts, not the clock's jump";
}

// The longest allowance a record holds, given five minutes more by the sysop: it stays the
// longest rather than wrapping round to a used-up time that would end the call.
TEST(LocalRunTest, TheLongestTimeLeftGivenMoreStaysTheLongest) {
  BbsFolder bbs;
  bbs.drop.setLocalMode(true);
  // The largest value the 32-bit field can hold. The sysop's five minutes are 300 seconds more,
  // and a sum that wrapped would come out negative.
  bbs.drop.setTimeLeft(INT32_MAX);
  // The \x01 is the pause at which the scripted keys are used. The text after it reaches the
  // screen only if the call goes on past the pause.
  bbs.message = "Bob\r\nWait for it\x01 and done\r\n";
  bbs.Write();
  testing_support::TempDir scratch;
  // PgUp comes first, so the time is added while the door still waits; Enter then ends the pause.
  WriteWholeFile(scratch / "keys", "PgUp Enter\n");
  ProgramRun run;
  run.arguments = {"1"};
  run.environment = bbs.Environment();
  // The / binds tighter than the +, so the path is put together first and then appended to the
  // variable's name.
  run.environment.push_back("PC_KEYS=" + scratch / "keys");
  run.directory = bbs.BbsPath();
  const DoorResult result = RunDoor(run);
  ASSERT_EQ(result.exitCode, 0) << result.errors << result.screen;
  EXPECT_TRUE(Shows(result, "and done")) << "the pause ended by its key, not the time\n"
                                         << result.screen;
  // Leaves room for up to an hour of run time below the maximum. A wrapped, negative value fails,
  // and so does one cut back to an ordinary allowance.
  EXPECT_GT(bbs.ReadDrop().timeLeft(), INT32_MAX - 3600);
}

TEST(LocalRunTest, ALongerDropFileIsWrittenBackAt1453Bytes) {
  BbsFolder bbs;
  bbs.Write();
  // Must follow Write(), which puts the plain record there. The file is then 1453 + 100 = 1553
  // bytes long, and the 100 extra ones have to be gone after the run.
  WriteWholeFile(bbs.DropPath(), RecordBytes(bbs.drop) + std::string(100, 'x'));
  ASSERT_EQ(RunOn(bbs).exitCode, 0);
  EXPECT_EQ(bbs.DropBytes().size(), 1453u);
}

using testing_support::PrintTo;

// Every way start-up refuses: the message on the sysop's screen, the exit code, the drop file
// as the BBS wrote it, and one line on standard error that says why in plain words (the host
// folder where the BBS is stands for %BBS%, the drive's for %DRIVE%).
struct Refusal {
  // Becomes part of the test's name, so it must be unique among the rows and hold only characters
  // that GoogleTest accepts there.
  std::string name;
  // Runs after the folder has been written once. A row that changes a record in memory must
  // therefore call Write() again, while one that removes or rewrites a file must not, or its
  // change would be undone. A change to b.system needs no Write(), as the environment is put
  // together later, in RunOn.
  std::function<void(BbsFolder&, std::vector<std::string>& arguments)> arrange;
  // Each text must appear somewhere on the screen; other output around it is allowed.
  std::vector<std::string> shows;
  // In these rows, a refusal with a message of its own ends with 0, and an I/O error ends with its
  // DOS error number.
  int exitCode;
  // Compared as a whole, final newline included, so any further output on standard error fails the
  // row.
  std::string errors;
};

// Puts the run's real folders in place of the marks, since they are known only once the BbsFolder
// exists: with the BBS in /tmp/b, "%BBS%/CONFIG.1" becomes "/tmp/b/CONFIG.1".
std::string WithFolders(std::string text, const BbsFolder& bbs) {
  for (const auto& [mark, path] :
       {std::pair<std::string, std::string>{"%BBS%", bbs.BbsPath()}, {"%DRIVE%", bbs.Drive()}}) {
    // Each search starts again from the beginning of the text, so the loop ends only because a
    // folder's path does not contain the mark it replaces.
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.replace(at, mark.size(), path);
    }
  }
  return text;
}

class RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, ShowsItsMessageEndsWithItsCodeAndLeavesTheDropFile) {
  const Refusal& refusal = GetParam();
  BbsFolder bbs;
  bbs.Write();
  std::vector<std::string> arguments = {"1"};
  refusal.arrange(bbs, arguments);
  // Read after arrange, so that a row's own change to the drop file is not taken for the door's.
  // The optional is empty where the row removed the file, and the comparison after the run then
  // also requires that the door has not created one.
  const std::optional<std::string> dropBefore = ReadWholeFile(bbs.DropPath());

  const DoorResult result = RunOn(bbs, arguments);
  EXPECT_EQ(result.exitCode, refusal.exitCode) << result.errors;
  for (const std::string& text : refusal.shows) {
    EXPECT_TRUE(Shows(result, text)) << "missing \"" << text << "\" in\n" << result.screen;
  }
  EXPECT_EQ(ReadWholeFile(bbs.DropPath()), dropBefore);
  EXPECT_EQ(result.errors, WithFolders(refusal.errors, bbs));
}

const char kBanner[] = "Vantor/Q DoorKit (Uart) v1.0 BETA";

// The paths are C++ literals, so "C:\\BBS\\\\CONFIG.1" stands for C:\BBS\\CONFIG.1, with two
// backslashes before the name. The drop file's path has only one there, and the rows hold the door
// to that difference.
INSTANTIATE_TEST_SUITE_P(Rows, RefusalTest,
                         testing::Values(
                             Refusal{"NoArgument",
                                     [](BbsFolder&, std::vector<std::string>& a) { a.clear(); },
                                     {kBanner, "Usage  : DOORNAME <Node Number>"},
                                     0,
                                     "lumbrack: Usage  : DOORNAME <Node Number>\n"},
                             Refusal{"NodeZero",
                                     [](BbsFolder&, std::vector<std::string>& a) { a = {"0"}; },
                                     {kBanner, "■ Invalid Node Number!"},
                                     0,
                                     "lumbrack: Invalid Node Number! (the node number given is "
                                     "\"0\", where 1 to 255 or "
                                     "$01 to $FF is wanted)\n"},
                             Refusal{"NodeNotANumber",
                                     [](BbsFolder&, std::vector<std::string>& a) { a = {"7x"}; },
                                     {"■ Invalid Node Number!"},
                                     0,
                                     "lumbrack: Invalid Node Number! (the node number given is "
                                     "\"7x\", where 1 to 255 "
                                     "or $01 to $FF is wanted)\n"},
                             Refusal{"NoSystem",
                                     [](BbsFolder& b, std::vector<std::string>&) { b.system = ""; },
                                     {"■ You Must have enviroment SYSTEM set to point to your bbs "
                                      "path!",
                                      "■ Example: SET SYSTEM=C:\\BBS\\"},
                                     0,
                                     "lumbrack: You Must have enviroment SYSTEM set to point to "
                                     "your bbs path! "
                                     "Example: SET SYSTEM=C:\\BBS\\\n"},
                             Refusal{"ConfigMissing",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       // Given in small letters while the message is expected in
                                       // capitals, so this row also checks that the door turns the
                                       // path to upper case. The value already ends in a
                                       // backslash, and the door's path still has one more before
                                       // the file name.
                                       b.system = "c:\\bbs\\";
                                       std::filesystem::remove(b.ConfigPath());
                                     },
                                     {"■ File Not Found: C:\\BBS\\\\CONFIG.1"},
                                     0,
                                     "lumbrack: File Not Found: C:\\BBS\\\\CONFIG.1 (not found in "
                                     "%BBS%)\n"},
                             Refusal{"DropMissing",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       // With the file gone, the snapshot taken afterwards is an
                                       // empty optional.
                                       std::filesystem::remove(b.DropPath());
                                     },
                                     {"■ File Not Found: C:\\BBS\\VQDOOR.1"},
                                     0,
                                     "lumbrack: File Not Found: C:\\BBS\\VQDOOR.1 (not found in "
                                     "%BBS%)\n"},
                             Refusal{"DropShort",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       // One byte short of the 1453-byte record, the closest case
                                       // that must still be refused.
                                       WriteWholeFile(b.DropPath(),
                                                      RecordBytes(b.drop).substr(0, 1452));
                                     },
                                     {"I/O error 100"},
                                     100,
                                     "lumbrack: C:\\BBS\\VQDOOR.1: reading %BBS%/VQDOOR.1: read "
                                     "short: the file ends "
                                     "too early or the disk failed (DOS error 100)\n"},
                             Refusal{"ConfigShort",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       // Cuts the end off the configuration record, so its read
                                       // comes up short in the same way as the drop file's.
                                       WriteWholeFile(b.ConfigPath(),
                                                      RecordBytes(b.config).substr(0, 9999));
                                     },
                                     {"I/O error 100"},
                                     100,
                                     "lumbrack: C:\\BBS\\\\CONFIG.1: reading %BBS%/CONFIG.1: read "
                                     "short: the file ends "
                                     "too early or the disk failed (DOS error 100)\n"},
                             Refusal{"DropReadOnly",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       // Takes away only the owner's write bit. The test can still
                                       // read the file for its before and after comparison, but
                                       // opening it for reading and writing is denied. The kernel
                                       // does not hold root to these bits, so the row counts on an
                                       // ordinary user.
                                       std::filesystem::permissions(
                                           b.DropPath(), std::filesystem::perms::owner_write,
                                           std::filesystem::perm_options::remove);
                                     },
                                     {"I/O error 5"},
                                     5,
                                     "lumbrack: C:\\BBS\\VQDOOR.1: opening for reading and writing "
                                     "%BBS%/VQDOOR.1: access denied "
                                     "(DOS error 5)\n"},
                             Refusal{"CaptureFolderMissing",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       // Capture has to be on, or the door would have no reason to
                                       // open a file in the missing folder.
                                       b.drop.setCaptureOn(true);
                                       b.config.setCaptureDir("C:\\NOWHERE");
                                       // Both records were changed in memory after the first
                                       // Write(), so they must be written again to reach the door.
                                       b.Write();
                                     },
                                     {"I/O error 3"},
                                     3,
                                     "lumbrack: C:\\NOWHERE\\VQCAP1.CAP: no folder NOWHERE in "
                                     "%DRIVE% (DOS error 3)\n"},
                             Refusal{"PortWillNotOpen",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       b.drop.setLocalMode(false);  // COM1, with no UART there
                                       b.Write();
                                     },
                                     {"■ Failed to open port: 8906"},
                                     0,
                                     "lumbrack: Failed to open port: 8906 (no UART answers at "
                                     "COM1's address)\n"},
                             Refusal{"ComPortOutOfRange",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       // Local mode goes off so that the door turns to its COM
                                       // port at all.
                                       b.drop.setLocalMode(false);
                                       // One past COM8, the last port the door drives.
                                       b.config.setComPort(9);
                                       b.Write();
                                     },
                                     {"■ Invalid COM port: 9"},
                                     0,
                                     "lumbrack: Invalid COM port: 9 (C:\\BBS\\\\CONFIG.1 names "
                                     "COM9; the door drives COM1 to COM8)\n"},
                             Refusal{"MessageFileMissing",
                                     [](BbsFolder& b, std::vector<std::string>&) {
                                       // This file is missed later than the others: the door's
                                       // title line is already on the screen when the error stop
                                       // comes, so the row expects both.
                                       std::filesystem::remove(b.InBbs("kelvo.src"));
                                     },
                                     {"Lumbrack 1.0b Tarnoc '97", "I/O error 2"},
                                     2,
                                     "lumbrack: kelvo.src: not found in %BBS% (DOS error 2)\n"}),
                         [](const testing::TestParamInfo<Refusal>& row) { return row.param.name; });

}  // namespace
