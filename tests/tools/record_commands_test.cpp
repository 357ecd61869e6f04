// The record tool's create, edit and check commands, run as a sysop runs them.
#include <gtest/gtest.h>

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

// A file that was read but breaks a rule gives this code. Warnings alone do not: a drop record
// with no time left still exits with 0.
constexpr int kFaults = 1;
// The tool could not do what it was asked, as with a refused edit, a create over an existing file
// or a check of a missing one. Tests for these look in the errors, while findings of a check are
// looked for in the output.
constexpr int kError = 2;

// GoogleTest builds a new fixture object for each test, so tests share no members and can use the
// same file names, such as VQDOOR.1.
class RecordCommandTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) { return dir / name; }
  // A file that cannot be read comes back as an empty string, the same as an empty file. Comparing
  // with a text that is not empty therefore still fails when the file is missing.
  std::string Bytes(const std::string& name) { return ReadWholeFile(Path(name)).value_or(""); }

  TempDir dir;
};

// Only comPort, userName and timeLeft are given here. The other values checked are the ones create
// fills in by itself, so a change to its defaults has to be matched here.
TEST_F(RecordCommandTest, CreateStartsFromAWorkingNodeAndTakesFieldsFromTheCommandLine) {
  auto result = RunRecordTool({"create", "config", Path("CONFIG.3"), "comPort=2"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  kit::NodeConfig config;
  const std::string bytes = Bytes("CONFIG.3");
  // This has to stop the test before the copy below, which takes its length from the file and has
  // no check of its own against the room in config.bytes.
  ASSERT_EQ(bytes.size(), kit::NodeConfig::kSize);
  std::copy(bytes.begin(), bytes.end(), config.bytes.begin());
  EXPECT_EQ(config.dropFileDir(), "C:\\BBS");
  EXPECT_EQ(config.captureDir(), "C:\\BBS");
  EXPECT_EQ(config.comPort(), 2);
  EXPECT_EQ(config.statusForeground(), 15);
  EXPECT_EQ(config.statusBackground(), 1);

  result = RunRecordTool({"create", "drop", Path("VQDOOR.3"), "userName=Ada Quill", "timeLeft=90"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  // The drop record is compared whole rather than field by field, so a stray byte anywhere in it
  // fails the test too.
  kit::DropRecord expected;
  expected.setUserName("Ada Quill");
  expected.setTimeLeft(90);
  // Neither this nor local mode was on the command line: create adds both, and a plain DropRecord
  // needs them set to match.
  expected.setCallerEmulation("ANS");
  expected.setLocalMode(true);
  EXPECT_EQ(Bytes("VQDOOR.3"), RecordBytes(expected));

  // Both are sound to the check.
  EXPECT_EQ(RunRecordTool({"check", Path("CONFIG.3")}).exitCode, 0);
  EXPECT_EQ(RunRecordTool({"check", Path("VQDOOR.3")}).exitCode, 0);
}

TEST_F(RecordCommandTest, CreateNeverOverwritesARecord) {
  // The old content is no record at all, so a create that only spared well-formed records would
  // fail here.
  WriteWholeFile(Path("VQDOOR.1"), "keep me");
  const auto result = RunRecordTool({"create", "drop", Path("VQDOOR.1")});
  EXPECT_EQ(result.exitCode, kError);
  EXPECT_NE(result.errors.find("already exists"), std::string::npos) << result.errors;
  EXPECT_EQ(Bytes("VQDOOR.1"), "keep me");
}

// Edit changes the named fields and not one other byte, whatever the reserved bytes hold.
TEST_F(RecordCommandTest, EditChangesOnlyTheNamedFields) {
  kit::DropRecord drop;
  // The pattern wraps at 256: byte 100 gets 700 - 512 = 188. As 7 is odd, 256 bytes in a row all
  // differ, so bytes that were cleared or moved would show up.
  for (std::size_t i = 0; i < drop.bytes.size(); ++i)
    drop.bytes[i] = static_cast<std::uint8_t>(i * 7);
  drop.setUserName("Bob");
  WriteWholeFile(Path("vqdoor.12"), RecordBytes(drop));
  // No --kind is given: the lower-case name with a two-digit node is enough to tell that this is a
  // drop record. The last word sets a byte by its offset instead of by a field name.
  const auto result =
      RunRecordTool({"edit", Path("vqdoor.12"), "timeLeft=600", "captureOn=true", "byte.759=2"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  // The same three changes are made to the record in memory, pattern and all, so the comparison
  // covers the bytes that edit was not asked to touch.
  drop.setTimeLeft(600);
  drop.setCaptureOn(true);
  drop.bytes[759] = 2;
  EXPECT_EQ(Bytes("vqdoor.12"), RecordBytes(drop));
}

TEST_F(RecordCommandTest, EditTakesTheKindFromAnOptionWhenTheNameDoesNotSay) {
  kit::NodeConfig config;
  WriteWholeFile(Path("node.cfg"), RecordBytes(config));
  // The name node.cfg fits neither kind, and the tool must ask for --kind rather than guess from
  // the content or the field name.
  auto result = RunRecordTool({"edit", Path("node.cfg"), "comPort=4"});
  EXPECT_EQ(result.exitCode, kError);
  EXPECT_NE(result.errors.find("--kind"), std::string::npos) << result.errors;

  // This is the same edit on the same file, now with the kind given. The comparison below expects
  // comPort as the only change, so the refused run must have left nothing behind.
  result = RunRecordTool({"edit", "--kind", "config", Path("node.cfg"), "comPort=4"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  config.setComPort(4);
  EXPECT_EQ(Bytes("node.cfg"), RecordBytes(config));
}

using testing_support::PrintTo;

struct BadEdit {
  const char* name;
  std::string file;  // written as a sound record of its kind, unless `contents` is given
  std::vector<std::string> words;
  // Part of the error message, enough to tell this refusal from the others.
  std::string says;
  // Empty means "use the default record", so a case cannot ask for a file of no bytes through this
  // field.
  std::string contents = "";
};

// RecordCommandTest is already a testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class RecordEditErrorTest : public RecordCommandTest,
                            public testing::WithParamInterface<BadEdit> {};

// A refused edit leaves the file exactly as it was.
TEST_P(RecordEditErrorTest, RefusesAndLeavesTheFileAlone) {
  const BadEdit& bad = GetParam();
  std::string before = bad.contents;
  if (before.empty()) {
    // The kind follows the start of the file name: CONFIG.1 gets a config record and any other
    // name a drop record. A new case has to keep to such names.
    before = bad.file.starts_with("CONFIG") ? RecordBytes(kit::NodeConfig{})
                                            : RecordBytes(kit::DropRecord{});
  }
  WriteWholeFile(Path(bad.file), before);
  std::vector<std::string> words = {"edit", Path(bad.file)};
  // The case's words follow the file name in their own order, which the "word 2" message depends
  // on. With no words the command is just edit and a file, and the usage is expected.
  words.insert(words.end(), bad.words.begin(), bad.words.end());
  const auto result = RunRecordTool(words);
  EXPECT_EQ(result.exitCode, kError);
  EXPECT_NE(result.errors.find(bad.says), std::string::npos) << result.errors;
  EXPECT_EQ(Bytes(bad.file), before);
  // A refusal must not leave a second file beside the record either, such as VQDOOR.1.new.
  EXPECT_FALSE(testing_support::PathExists(Path(bad.file + ".new")));
}

// In the first case word 1 is a good edit and word 2 a bad one, and the file must still be
// unchanged: an edit is applied whole or not at all. Words are counted from 1, after the file
// name. The value with a line end holds "byte.0=9" after it, which must be refused and not taken
// as a second field.
INSTANTIATE_TEST_SUITE_P(
    Edits, RecordEditErrorTest,
    testing::Values(
        BadEdit{"UnknownFieldInWord2",
                "VQDOOR.1",
                {"timeLeft=60", "userNmae=Bob"},
                "word 2: unknown field \"userNmae\""},
        BadEdit{"SecurityLevelTooBig", "VQDOOR.1", {"securityLevel=300"}, "securityLevel"},
        BadEdit{"LineEndInAValue", "VQDOOR.1", {"userName=Bob\nbyte.0=9"}, "line end"},
        BadEdit{"WordWithoutValue", "VQDOOR.1", {"localMode"}, "expected field=value"},
        BadEdit{"NoWords", "VQDOOR.1", {}, "usage:"},
        BadEdit{"DropFieldInAConfig", "CONFIG.1", {"userName=Bob"}, "unknown field \"userName\""},
        BadEdit{"ShortRecord", "VQDOOR.1", {"timeLeft=60"}, "1452 bytes", std::string(1452, '\0')}),
    testing_support::ByNameField());

// What check says of a record, and whether that is a fault.
struct CheckCase {
  const char* name;
  std::string file;
  std::vector<std::pair<std::size_t, std::string>> bytesAt;  // offset, bytes written there
  // The text that must come right after the file's path and ": ". Warnings therefore start with
  // "warning: " here, and faults with the field or subject.
  std::string says;
  int exitCode;
  std::size_t size = 0;  // 0: the record's own size
};

// Check cases reuse the path and file helpers, with the parameter added in the same way as for the
// edit errors.
class RecordCheckTest : public RecordCommandTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(RecordCheckTest, ReportsEachFindingOnItsOwnLine) {
  const CheckCase& c = GetParam();
  // This only picks the kind of record to create. The check below gets no kind and has to find it
  // from the file name.
  const bool config = c.file.find("CONFIG") != std::string::npos;
  // A sound record to start from: the one create makes.
  ASSERT_EQ(RunRecordTool({"create", config ? "config" : "drop", Path("sound")}).exitCode, 0);
  // The record is made under the neutral name "sound" and saved under the case's own name
  // afterwards, so that names such as VQDOOR.007 are put to check alone and not to create.
  std::string bytes = Bytes("sound");
  // The size is set before the bytes are written, so offsets apply to the final length. A longer
  // file is filled up with zeros.
  if (c.size != 0) bytes.resize(c.size, '\0');
  // As many bytes are replaced as the value holds, so the record keeps its length. An offset past
  // the end would throw std::out_of_range.
  for (const auto& [offset, value] : c.bytesAt) bytes.replace(offset, value.size(), value);
  WriteWholeFile(Path(c.file), bytes);

  const auto result = RunRecordTool({"check", Path(c.file)});
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;
  EXPECT_NE(result.output.find(Path(c.file) + ": " + c.says), std::string::npos) << result.output;
}

namespace drop = kit::drop_field;
namespace cfg = kit::config_field;

// Strings are stored as a length byte and then the text, so "\x1F" claims 31 characters where
// userName has room for 30. Length and text are separate literals where the text starts with a hex
// digit: "\x03ans" would be read as \x3A and "ns". A zero byte needs std::string(1, '\0'), because
// a plain "\0" becomes an empty string and would change nothing. Four FF bytes are -1 as a signed
// 32-bit number, and $10000 is 65536, one past the highest port base.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordCheckTest,
    testing::Values(
        CheckCase{"SoundDrop", "VQDOOR.1", {}, "a sound drop record", 0},
        CheckCase{"DropOneByteShort",
                  "VQDOOR.1",
                  {},
                  "size: 1452 bytes; the record is 1453 bytes",
                  kFaults,
                  1452},
        // A longer file is still looked into, as the door reads its first 1453 bytes.
        CheckCase{"LongerDropBooleanNot01",
                  "VQDOOR.1",
                  {{drop::kFlagF.offset, "\x02"}},
                  "flagF: a boolean is 0 or 1",
                  kFaults,
                  1500},
        CheckCase{"UserNameLengthPastItsField",
                  "VQDOOR.1",
                  {{drop::kUserName.offset, "\x1F"}},
                  "userName: its length byte says 31",
                  kFaults},
        CheckCase{"CallerEmulationLengthPastItsField",
                  "VQDOOR.1",
                  {{drop::kCallerEmulation.offset, "\x04"}},
                  "callerEmulation: its length",
                  kFaults},
        CheckCase{"UserSecondLineLengthPastItsField",
                  "VQDOOR.1",
                  {{drop::kUserSecondLine.offset, "\xAB"}},
                  "userSecondLine: its length",
                  kFaults},
        CheckCase{"LocalModeNotABoolean",
                  "VQDOOR.1",
                  {{drop::kLocalMode.offset, "\xFF"}},
                  "localMode: a boolean",
                  kFaults},
        CheckCase{"BaudRateNegative",
                  "VQDOOR.1",
                  {{drop::kBaudRate.offset, std::string("\xFF\xFF\xFF\xFF", 4)}},
                  "baudRate: -1",
                  kFaults},
        CheckCase{"LowerCaseEmulationWarns",
                  "VQDOOR.1",
                  {{drop::kCallerEmulation.offset,
                    "\x03"
                    "ans"}},
                  "warning: callerEmulation: \"ans\" gives plain text",
                  0},
        CheckCase{"NoTimeLeftWarns",
                  "VQDOOR.1",
                  {{drop::kTimeLeft.offset, std::string(4, '\0')}},
                  "warning: timeLeft: 0",
                  0},
        CheckCase{"DropNode0", "VQDOOR.0", {}, "file name: \".0\" is not a node number", kFaults},
        CheckCase{"DropNodeWithLeadingZeros", "VQDOOR.007", {}, "file name", kFaults},
        CheckCase{"SoundConfigNode255", "CONFIG.255", {}, "a sound config record", 0},
        CheckCase{"ConfigNode256", "CONFIG.256", {}, "file name", kFaults},
        CheckCase{"ComPort0",
                  "CONFIG.1",
                  {{cfg::kComPort.offset, std::string(1, '\0')}},
                  "comPort: 0 is not",
                  kFaults},
        CheckCase{
            "ComPort9", "CONFIG.1", {{cfg::kComPort.offset, "\x09"}}, "comPort: 9 is not", kFaults},
        CheckCase{
            "PortIrq16", "CONFIG.1", {{cfg::kPortIrq.offset, "\x10"}}, "portIrq: 16", kFaults},
        CheckCase{"PortBaseNotANumber",
                  "CONFIG.1",
                  {{cfg::kPortBaseText.offset,
                    "\x04"
                    "2F8h"}},
                  "portBaseText: \"2F8h\" is not a number",
                  kFaults},
        CheckCase{"PortBaseTooBig",
                  "CONFIG.1",
                  {{cfg::kPortBaseText.offset,
                    "\x06"
                    "$10000"}},
                  "portBaseText: \"$10000\" is outside 0 to 65535",
                  kFaults},
        CheckCase{"PortBaseInHex",
                  "CONFIG.1",
                  {{cfg::kPortBaseText.offset,
                    "\x04"
                    "$2F8"}},
                  "a sound config",
                  0},
        CheckCase{"PortVectorTooBig",
                  "CONFIG.1",
                  {{cfg::kPortVectorText.offset,
                    "\x03"
                    "300"}},
                  "portVectorText: \"300\"",
                  kFaults},
        CheckCase{"PortVectorLengthPastItsField",
                  "CONFIG.1",
                  {{cfg::kPortVectorText.offset, "\x04"}},
                  "portVectorText: its length",
                  kFaults},
        CheckCase{"CaptureDirLengthPastItsField",
                  "CONFIG.1",
                  {{cfg::kCaptureDir.offset, "\x7A"}},
                  "captureDir: its length byte says 122",
                  kFaults},
        CheckCase{"Macro20LengthPastItsField",
                  "CONFIG.1",
                  {{cfg::kMacro.OffsetOf(20), "\x42"}},
                  "macro20: its length byte says 66",
                  kFaults},
        CheckCase{"LocalIgnoreColourNotABoolean",
                  "CONFIG.1",
                  {{cfg::kLocalIgnoreColour.offset, "\x02"}},
                  "localIgnoreColour: a boolean",
                  kFaults},
        CheckCase{"EmptyDropFileDirWarns",
                  "CONFIG.1",
                  {{cfg::kDropFileDir.offset, std::string(1, '\0')}},
                  "warning: dropFileDir: empty",
                  0},
        CheckCase{"ConfigOneByteShort", "CONFIG.1", {}, "size: 9999 bytes", kFaults, 9999}),
    testing_support::ByNameField());

// The check must go on after its first fault and add up what it finds.
TEST_F(RecordCommandTest, CheckCountsEveryFault) {
  kit::DropRecord drop;
  drop.setCallerEmulation("ANS");
  // A time of 0 would add a warning, as the NoTimeLeftWarns case shows, so a sound value is set
  // before the two flags are spoilt.
  drop.setTimeLeft(60);
  drop.setUserName("Bob");
  // Only 0 and 1 are booleans, so 2 here and 3 below are one fault each, and both must be named as
  // well as counted.
  drop.bytes[kit::drop_field::kFlagS.offset] = 2;
  drop.bytes[kit::drop_field::kFlagC.offset] = 3;
  WriteWholeFile(Path("VQDOOR.1"), RecordBytes(drop));
  const auto result = RunRecordTool({"check", Path("VQDOOR.1")});
  EXPECT_EQ(result.exitCode, kFaults);
  EXPECT_NE(result.output.find("flagS:"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("flagC:"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(": 2 faults\n"), std::string::npos) << result.output;
}

// The exit code is the one for errors, not for faults, so a script can tell a bad record from one
// that was never read.
TEST_F(RecordCommandTest, CheckOfAMissingFileIsAnError) {
  const auto result = RunRecordTool({"check", Path("CONFIG.1")});
  EXPECT_EQ(result.exitCode, kError);
  EXPECT_NE(result.errors.find("cannot open"), std::string::npos) << result.errors;
}

}  // namespace
