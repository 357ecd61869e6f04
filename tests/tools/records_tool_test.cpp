// The record tool, run as a sysop runs it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RecordBytes;
using testing_support::RunRecordTool;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// Make and Dump work on two fixed files in the test's own folder, "out" and "in", so the result of
// one can be passed straight to the other.
class RecordToolTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) { return dir / name; }

  // make, expecting success; the record's bytes.
  std::string Make(const std::string& kind, const std::string& text,
                   std::vector<std::string> extra = {}) {
    // Extra words go after the output file, as in make drop out --from old.
    std::vector<std::string> arguments = {"make", kind, Path("out")};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto result = RunRecordTool(arguments, text);
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // string. After a failed run the function goes on and gives back what "out" holds, or an empty
    // string.
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return ReadWholeFile(Path("out")).value_or("");
  }
  std::string Dump(const std::string& kind, const std::string& bytes) {
    // Each call replaces "in", so a test can dump several records one after another.
    WriteWholeFile(Path("in"), bytes);
    const auto result = RunRecordTool({"dump", kind, Path("in")});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return result.output;
  }

  TempDir dir;
};

TEST_F(RecordToolTest, MakesADropRecordFromReadableText) {
  const std::string bytes = Make("drop",
                                 "# a caller\n"
                                 "\n"
                                 "userName = Ada \\xFEQuill\\\\\n"
                                 "timeLeft=-42\r\n"
                                 "uploadVolume=1536.5\n"
                                 "captureOn=true\n"
                                 "localMode=1\n"
                                 "callerEmulation=ANS\n"
                                 "byte.759=2\n");
  // Fields that the text does not name must be as in a new DropRecord, because the whole record is
  // compared.
  kit::DropRecord expected;
  expected.setUserName("Ada \xFEQuill\\");
  expected.setTimeLeft(-42);
  expected.setUploadVolume(1536.5);
  expected.setCaptureOn(true);
  expected.setLocalMode(true);
  expected.setCallerEmulation("ANS");
  expected.bytes[759] = 2;
  EXPECT_EQ(bytes, RecordBytes(expected));
}

TEST_F(RecordToolTest, MakesAConfigWithEveryMacro) {
  // The four backslashes are two in the text and one in the stored path, C:\BBS.
  std::string text = "dropFileDir=C:\\\\BBS\ncomPort=2\nportBaseText=$2F8\n";
  // Macros are numbered from 1 to 20, not from 0. Each gets its own number at the end, such as
  // @X0F7 for macro7, so two that were swapped would show.
  for (int k = 1; k <= 20; ++k)
    text += "macro" + std::to_string(k) + "=@X0F" + std::to_string(k) + "\n";
  const std::string bytes = Make("config", text);
  kit::NodeConfig expected;
  expected.setDropFileDir("C:\\BBS");
  expected.setComPort(2);
  expected.setPortBaseText("$2F8");
  for (int k = 1; k <= 20; ++k) expected.setMacro(k, "@X0F" + std::to_string(k));
  EXPECT_EQ(bytes, RecordBytes(expected));
}

TEST_F(RecordToolTest, FromStartsWithAnExistingRecord) {
  kit::DropRecord old;
  // The value wraps at 256, so byte 300 holds 44. Hardly any byte is zero, and a make that ignored
  // --from would not match.
  for (std::size_t i = 0; i < old.bytes.size(); ++i) old.bytes[i] = static_cast<std::uint8_t>(i);
  WriteWholeFile(Path("old"), RecordBytes(old));
  const std::string bytes = Make("drop", "timeLeft=60\n", {"--from", Path("old")});
  old.setTimeLeft(60);
  EXPECT_EQ(bytes, RecordBytes(old));
}

// Whatever the bytes, making a record from its dump gives the same bytes: random records hold
// reserved bytes, booleans stored as other values than 1, strings whose length runs past their
// field, and every byte of the PC character set.
TEST_F(RecordToolTest, MakeOfDumpGivesTheSameBytes) {
  // The fixed seed gives the same records on every run, so a failure can be repeated. The plain
  // remainder is used below because the standard fixes what mt19937 returns but not what its
  // distributions do with it.
  std::mt19937 random(1997);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    std::string drop(kit::DropRecord::kSize, '\0');
    std::string config(kit::NodeConfig::kSize, '\0');
    for (char& c : drop) c = static_cast<char>(random() % 256);
    for (char& c : config) c = static_cast<char>(random() % 256);
    if (round % 2 == 0) {  // mostly short strings, so the field lines carry the text
      // This has to come after the random fill, as it replaces length bytes with 0 to 3. In odd
      // rounds they stay random, and a 30-character field then has a length that fits in only 31
      // of 256 cases.
      for (std::size_t offset : {0, 31, 202, 761}) drop[offset] = static_cast<char>(random() % 4);
    }
    // The dump is the whole input of make, with no --from, so any byte that it leaves out and that
    // is not zero in a new record is lost and fails here.
    EXPECT_EQ(Make("drop", Dump("drop", drop)), drop);
    EXPECT_EQ(Make("config", Dump("config", config)), config);
  }
}

TEST_F(RecordToolTest, DumpShowsFieldsAndOnlyTheBytesTheyDoNotGiveBack) {
  kit::DropRecord drop;
  // The spaces at both ends must be dumped as \x20: make allows spaces around "=", so bare ones
  // could not be told from padding.
  drop.setUserName(" Bob\xFE ");
  drop.setCaptureOn(true);
  drop.bytes[757] = 2;
  // This is the last byte of the 1453-byte record, so the dump has to reach the very end.
  drop.bytes[1452] = 9;
  const std::string text = Dump("drop", RecordBytes(drop));
  EXPECT_NE(text.find("userName=\\x20Bob\\xFE\\x20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("captureOn=true\n"), std::string::npos) << text;
  EXPECT_NE(text.find("byte.757=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("byte.1452=9\n"), std::string::npos) << text;
  // The field lines already give byte 0 back, so it must not be listed a second time.
  EXPECT_EQ(text.find("byte.0="), std::string::npos) << text;
}

using testing_support::PrintTo;

struct BadInput {
  const char* name;
  std::string kind;
  std::string text;
  std::string says;  // part of the error message
};

// The fixture's folder starts without an "out" file, which lets the test take its absence as proof
// that nothing was written.
class RecordToolErrorTest : public RecordToolTest, public testing::WithParamInterface<BadInput> {};

TEST_P(RecordToolErrorTest, RefusesWithAClearMessageAndWritesNothing) {
  const BadInput& bad = GetParam();
  const auto result = RunRecordTool({"make", bad.kind, Path("out")}, "# line 1\n" + bad.text);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.errors.find(bad.says), std::string::npos) << result.errors;
  EXPECT_FALSE(testing_support::PathExists(Path("out")));
}

// Several cases lie just past a limit: 2147483648 is one more than a signed 32-bit number holds, a
// 31-character name is one too long, and byte.1453 is one past the last offset, 1452. In the path
// C:\BBS the single backslash starts an escape that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RecordToolErrorTest,
    testing::Values(
        BadInput{"MisspeltField", "drop", "userNmae=Bob\n", "line 2: unknown field \"userNmae\""},
        BadInput{"SecurityLevel256", "drop", "securityLevel=256\n", "securityLevel"},
        BadInput{"TimeLeftNotANumber", "drop", "timeLeft=ten\n", "timeLeft"},
        BadInput{"TimeLeftTooBig", "drop", "timeLeft=2147483648\n", "timeLeft"},
        BadInput{"CaptureOnNotABoolean", "drop", "captureOn=maybe\n", "captureOn"},
        BadInput{"UploadVolumeWithJunk", "drop", "uploadVolume=1.5x\n", "uploadVolume"},
        BadInput{"UserNameTooLong", "drop", "userName=" + std::string(31, 'x') + "\n",
                 "userName is too long: 31 characters, at most 30"},
        BadInput{"CallerEmulationTooLong", "drop", "callerEmulation=ANSI\n",
                 "callerEmulation is too long"},
        BadInput{"UserNameWithABadEscape", "drop", "userName=C:\\BBS\n", "userName"},
        BadInput{"ByteOffsetPastTheRecord", "drop", "byte.1453=1\n", "byte.1453"},
        BadInput{"ByteValueTooBig", "drop", "byte.7=300\n", "byte.7"},
        BadInput{"LineWithoutValue", "drop", "userName\n", "line 2: expected field=value"},
        BadInput{"PortBaseTextTooLong", "config", "portBaseText=$3F8000\n",
                 "portBaseText is too long"},
        BadInput{"Macro21Unknown", "config", "macro21=x\n", "unknown field \"macro21\""},
        BadInput{"DropFieldInAConfig", "config", "userName=Bob\n", "unknown field \"userName\""}),
    testing_support::ByNameField());

TEST_F(RecordToolTest, DumpOfAFileOfTheWrongSizeSaysItsSize) {
  // The file is one byte short of a drop record.
  WriteWholeFile(Path("short"), std::string(1452, '\0'));
  const auto result = RunRecordTool({"dump", "drop", Path("short")});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.errors.find("1452 bytes"), std::string::npos) << result.errors;
  // The size must be found wrong before any field is printed, so that no partial dump can be taken
  // for a whole one.
  EXPECT_EQ(result.output, "");
}

TEST_F(RecordToolTest, BadCommandLinesShowTheUsage) {
  // In order: no words at all, make without a file, an unknown command and an unknown kind of
  // record.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"make", "drop"}, {"copy", "drop", "x"}, {"make", "user", "x"}}) {
    const auto result = RunRecordTool(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errors.find("usage:"), std::string::npos) << result.errors;
  }
}

}  // namespace
