// Converting the drop files other BBSes write into the door's records, from samples laid out
// as those BBSes write them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/records.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RunRecordTool;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// The exit code the tests below expect when the tool refuses a conversion; a conversion that goes
// through ends with 0, notes or not.
constexpr int kError = 2;

// Gives the full path of a sample, so that the table needs only the part below the samples folder,
// such as "gap52/DOOR.SYS".
std::string Sample(const std::string& name) {
  return std::string(LUMBRACK_SOURCE_DIR) + "/tests/tools/samples/" + name;
}

// Loads a record file for the field comparisons. A file that cannot be read counts as empty, so it
// fails the size check with its path in the message. The check is an EXPECT because gtest's ASSERT
// macros return without a value and so cannot stand in a function that returns one; the caller
// goes on with whatever was copied.
template <class Record>
Record ReadRecord(const std::string& path) {
  Record record;
  const std::string bytes = ReadWholeFile(path).value_or("");
  EXPECT_EQ(bytes.size(), Record::kSize) << path;
  // The smaller size bounds the copy: a short file leaves the rest of the record as it was
  // constructed, and a long one is cut at kSize.
  std::copy_n(bytes.begin(), std::min(bytes.size(), Record::kSize), record.bytes.begin());
  return record;
}

using testing_support::PrintTo;

// One run of "convert" and all that is expected of it. The rows below fill it by position, so two
// neighbours of the same type that change places still compile and only then fail the test. A new
// field needs a value in every row, unless it goes last with a default as notes does.
struct Conversion {
  // Tells rows apart that convert the same sample with other options. gtest wants the names of a
  // suite's cases to be unique.
  const char* name;
  // Relative to the samples folder. The file's own name can count too: DORINFO3.DEF gives node 3
  // and DORINFOa.DEF node 10.
  std::string sample;
  std::string format;
  // Added to the command after --out, one element for each word: "--node" and "9" are two.
  std::vector<std::string> options;
  // What the tool prints, and what the drop record holds.
  int node;
  // What follows "PC_COM1=" in the output. In these rows it is "none" exactly where localMode is
  // true.
  std::string line;
  std::string userName;
  // The caller's location from door.sys and dorinfo, but the handle from door32.sys.
  std::string userSecondLine;
  std::string conferenceAccess;
  // The record holds at most 255; the sample with 999 expects 255 and a note.
  int securityLevel;
  // In seconds. A count of minutes is multiplied by 60, so 90 minutes become 5400; door.sys also
  // gives seconds, and its minutes count when those are 0.
  int timeLeft;
  std::string callerEmulation;
  bool localMode;
  // Does not follow from localMode: most local rows hold 0, but HostileTextStaysText is local and
  // holds 38400, so each row states its own.
  int baudRate;
  // Matched from the first word after the tool's "note: " prefix, so a row may give just the
  // beginning of a note.
  std::vector<std::string> notes = {};  // each on standard error; none when empty
};

// Each case gets a folder of its own, removed when the case ends. Several rows write the records
// of node 2, and none may find those another row left.
class ConvertTest : public testing::TestWithParam<Conversion> {
 protected:
  TempDir out;
};

TEST_P(ConvertTest, WritesBothRecordsAndPrintsTheLine) {
  const Conversion& c = GetParam();
  // The options come last, after the output folder, so a row can add any number of words without
  // disturbing the fixed ones.
  std::vector<std::string> words = {"convert", c.format, Sample(c.sample), "--out", out.Path()};
  words.insert(words.end(), c.options.begin(), c.options.end());
  const auto result = RunRecordTool(words);
  // An ASSERT, because after a failed conversion there are no records to read and the later checks
  // would only bury the tool's own message.
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  // The whole of standard output is compared, so notes have to stay on standard error. For
  // Door32Telnet it is "node=2", a line end, "PC_COM1=fd:5,telnet=passive" and a line end.
  EXPECT_EQ(result.output, "node=" + std::to_string(c.node) + "\nPC_COM1=" + c.line + "\n");
  for (const std::string& note : c.notes) {
    EXPECT_NE(result.errors.find("lumbrack-records: note: " + note), std::string::npos)
        << result.errors;
  }
  // A row without notes insists on silence: a new note from the tool makes such a row fail until
  // the row lists it.
  if (c.notes.empty()) {
    EXPECT_EQ(result.errors.find("note:"), std::string::npos) << result.errors;
  }

  // Both file names end in the node in plain decimal, as in VQDOOR.10. The number is the row's
  // expected one, so records written for some other node show up as missing files.
  const std::string node = std::to_string(c.node);
  const auto drop = ReadRecord<kit::DropRecord>(out / ("VQDOOR." + node));
  EXPECT_EQ(drop.userName(), c.userName);
  EXPECT_EQ(drop.userSecondLine(), c.userSecondLine);
  EXPECT_EQ(drop.conferenceAccess(), c.conferenceAccess);
  EXPECT_EQ(drop.securityLevel(), c.securityLevel);
  EXPECT_EQ(drop.timeLeft(), c.timeLeft);
  EXPECT_EQ(drop.callerEmulation(), c.callerEmulation);
  EXPECT_EQ(drop.localMode(), c.localMode);
  EXPECT_EQ(drop.baudRate(), c.baudRate);

  // The configuration sends the door to the records it sits beside, on COM1.
  const auto config = ReadRecord<kit::NodeConfig>(out / ("CONFIG." + node));
  // A DOS path as the door sees it, not the host's folder: it is the same for every row, while the
  // temporary folder's path is not.
  EXPECT_EQ(config.dropFileDir(), "C:\\BBS");
  EXPECT_EQ(config.captureDir(), "C:\\BBS");
  EXPECT_EQ(config.comPort(), 1);

  // Both pass the check.
  for (const std::string name : {"CONFIG.", "VQDOOR."}) {
    // The tool's check is run on its own output, so convert and check cannot drift apart in what
    // they hold to be a good record.
    const auto check = RunRecordTool({"check", out / (name + node)});
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

// Rows on one sample show what the options change. The DOOR32.SYS with socket 5 gives
// "fd:5,telnet=passive" by itself, "fd:5,telnet" with --telnet and "fd:5,utf8" with --raw --utf8,
// while the record's fields stay the same. --line replaces the line, and --utf8 is still added to
// it: "stdio" becomes "stdio,utf8". --node changes the printed node and with it the names of both
// files.
INSTANTIATE_TEST_SUITE_P(
    Samples, ConvertTest,
    testing::Values(
        // The 52-line DOOR.SYS of a caller on COM1, locked at 38400, with 2700 seconds left.
        Conversion{"DoorSys52Lines",
                   "gap52/DOOR.SYS",
                   "door.sys",
                   {},
                   2,
                   "stdio",
                   "Ada Quill",
                   "Harbour Town, Lumbrack Isle",
                   "ABCDEFG",
                   50,
                   2700,
                   "ANS",
                   false,
                   38400},
        // The 20-line form, the sysop at the console: seconds 0, so the 90 minutes count.
        Conversion{"DoorSys20LinesAtTheConsole",
                   "short20/DOOR.SYS",
                   "door.sys",
                   {},
                   1,
                   "none",
                   "Tarnoc Sysop",
                   "Lumbrack Isle",
                   "",
                   255,
                   5400,
                   "ASC",
                   true,
                   0},
        Conversion{"DoorSysWithNodeAndTelnet",
                   "gap52/DOOR.SYS",
                   "door.sys",
                   {"--node", "9", "--telnet"},
                   9,
                   "stdio,telnet",
                   "Ada Quill",
                   "Harbour Town, Lumbrack Isle",
                   "ABCDEFG",
                   50,
                   2700,
                   "ANS",
                   false,
                   38400},
        // A telnet caller on socket 5: the BBS has negotiated telnet on it already.
        Conversion{"Door32Telnet",
                   "door32-telnet/DOOR32.SYS",
                   "door32.sys",
                   {},
                   2,
                   "fd:5,telnet=passive",
                   "Ada Quill",
                   "Quill",
                   "",
                   50,
                   2700,
                   "ANS",
                   false,
                   115200},
        Conversion{"Door32SocketWithTelnet",
                   "door32-telnet/DOOR32.SYS",
                   "door32.sys",
                   {"--telnet"},
                   2,
                   "fd:5,telnet",
                   "Ada Quill",
                   "Quill",
                   "",
                   50,
                   2700,
                   "ANS",
                   false,
                   115200},
        Conversion{"Door32Telnet2",
                   "door32-telnet/DOOR32.SYS",
                   "door32.sys",
                   {"--raw", "--utf8"},
                   2,
                   "fd:5,utf8",
                   "Ada Quill",
                   "Quill",
                   "",
                   50,
                   2700,
                   "ANS",
                   false,
                   115200},
        // ENiGMA's DOOR32.SYS names no socket; the sysop's line takes its place.
        Conversion{"EnigmaSocket",
                   "enigma-socket/DOOR32.SYS",
                   "door32.sys",
                   {"--line", "tcp:127.0.0.1:8811"},
                   4,
                   "tcp:127.0.0.1:8811",
                   "Ada Quill",
                   "quill",
                   "",
                   30,
                   2640,
                   "ANS",
                   false,
                   38400},
        Conversion{"EnigmaSocket2",
                   "enigma-socket/DOOR32.SYS",
                   "door32.sys",
                   {"--line", "stdio", "--utf8"},
                   4,
                   "stdio,utf8",
                   "Ada Quill",
                   "quill",
                   "",
                   30,
                   2640,
                   "ANS",
                   false,
                   38400},
        Conversion{"Door32Local",
                   "door32-local/DOOR32.SYS",
                   "door32.sys",
                   {},
                   1,
                   "none",
                   "Tarnoc Sysop",
                   "Tarnoc",
                   "",
                   255,
                   7200,
                   "ANS",
                   true,
                   0},
        // The node from the file's name, first and last name joined.
        Conversion{"DorinfoNodeFromTheFileName",
                   "dorinfo/DORINFO3.DEF",
                   "dorinfo",
                   {},
                   3,
                   "stdio",
                   "ADA QUILL",
                   "Harbour Town, Lumbrack Isle",
                   "",
                   50,
                   2700,
                   "ANS",
                   false,
                   38400},
        // Shell and path text stays text, cut to the field; a level past 255 is capped.
        Conversion{"HostileTextStaysText",
                   "hostile/DOOR32.SYS",
                   "door32.sys",
                   {},
                   4,
                   "none",
                   "$(touch pwned)`id`;../../etc/p",
                   "\\..\\CONFIG.1",
                   "",
                   255,
                   2700,
                   "ANS",
                   true,
                   38400,
                   {"DOOR32.SYS line 6 (real name): cut to 30 characters, the room of userName",
                    "DOOR32.SYS line 8 (security level): 999 is capped at 255, the highest "
                    "securityLevel"}},
        // Node 0 in the name: the sysop names the node.
        Conversion{"Dorinfo0",
                   "dorinfo0/DORINFO0.DEF",
                   "dorinfo",
                   {"--node", "3"},
                   3,
                   "stdio",
                   "ADA QUILL",
                   "Harbour Town",
                   "",
                   20,
                   1800,
                   "ANS",
                   false,
                   19200},
        // A letter for nodes past 9: A is 10.
        Conversion{"DorinfoLetter",
                   "dorinfo-letter/DORINFOa.DEF",
                   "dorinfo",
                   {},
                   10,
                   "none",
                   "TARNOC SYSOP",
                   "Lumbrack Isle",
                   "",
                   255,
                   3600,
                   "ASC",
                   true,
                   0},
        // Avatar, no security level and the time counted below zero: defaults, with notes.
        Conversion{"AvatarDoorSys",
                   "avatar-door-sys/DOOR.SYS",
                   "door.sys",
                   {},
                   5,
                   "stdio",
                   "Ada Quill",
                   "Harbour Town",
                   "AB",
                   0,
                   0,
                   "ANS",
                   false,
                   57600,
                   {"DOOR.SYS line 15 (security level): empty; 0 is taken",
                    "DOOR.SYS line 18 (seconds left): \"-120\" is negative; 0 is taken",
                    "DOOR.SYS line 19 (minutes left): \"-2\" is negative; 0 is taken",
                    "DOOR.SYS line 20 (graphics): Avatar (AVT) is shown as ANSI"}}),
    testing_support::ByNameField());

// The same eleven lines, the fewest a DOOR32.SYS may have, are converted once for each kind of
// line end and must give the same result each time.
TEST(ConvertLineEndTest, ReadsLfCrAndCrLfLinesAlikeAndStopsAtCtrlZ) {
  // Line by line: 2 is telnet, 7 the socket, 38400 the speed, then the BBS, a 1, the real name and
  // the handle, 20 the security level, 10 the minutes left, 0 the emulation and 3 the node. Hence
  // "fd:7,telnet=passive" and node 3 below.
  const std::vector<std::string> values = {"2",         "7",  "38400", "BBS", "1", "Ada Quill",
                                           "Ada Quill", "20", "10",    "0",   "3"};
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    TempDir out;
    std::string text;
    for (const std::string& v : values) text += v + end;
    // 1Ah is Ctrl-Z, the end-of-file mark of DOS text. What stands behind it must change neither
    // the output nor the record.
    text +=
        "\x1A"
        "garbage after the end";
    WriteWholeFile(out / "DOOR32.SYS", text);
    const auto result =
        RunRecordTool({"convert", "door32.sys", out / "DOOR32.SYS", "--out", out.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "node=3\nPC_COM1=fd:7,telnet=passive\n");
    const auto drop = ReadRecord<kit::DropRecord>(out / "VQDOOR.3");
    EXPECT_EQ(drop.userName(), "Ada Quill");
    EXPECT_EQ(drop.userSecondLine(), "");  // the handle is the name
    // 10 minutes, in seconds.
    EXPECT_EQ(drop.timeLeft(), 600);
    // Emulation 0 is plain ASCII; the tool's default for a value it does not know is ANSI, so this
    // also shows that the 0 was read.
    EXPECT_EQ(drop.callerEmulation(), "ASC");
  }
}

// A drop file or a command line that the tool has to refuse, and the words it refuses with. Filled
// by position, like Conversion.
struct BadDropFile {
  const char* name;
  std::string format;
  // The name the file gets in the test's folder. For dorinfo it decides the outcome: DORINFO.DEF
  // has no node in its name, so the tool asks for --node.
  std::string fileName;
  std::string text;  // lines joined by CR LF
  // A part of standard error. It may run over a line end, as in Door32CommTypeUnknown, where the
  // note has to come directly before the refusal.
  std::string says;
  // These are the command's last words, so a lone "--line" has nothing after it to take as its
  // value.
  std::vector<std::string> options = {};
};

// Holds nothing, since the test makes its own folder. The cases of the table run under the prefix
// "Files/", so the plain TESTs of the same name further down form a suite apart.
class ConvertErrorTest : public testing::TestWithParam<BadDropFile> {};

// Every line gets its CR LF, the last one too, so the number of strings is the number of lines:
// three of them give "DOOR32.SYS has 3 lines".
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Door32(const std::string& type, const std::string& security,
                   const std::string& emulation, const std::string& node) {
  return Lines({type, "5", "38400", "BBS", "1", "Ada", "Ada", security, "10", emulation, node});
}

// A DOOR.SYS of 20 lines with line `number` replaced.
std::string DoorSys(std::size_t number, const std::string& value) {
  std::vector<std::string> lines = {"COM1:", "2400", "8",        "1",    "2400", "Y", "N",
                                    "Y",     "Y",    "Ada",      "Here", "1",    "2", "pw",
                                    "10",    "1",    "01/01/26", "600",  "10",   "GR"};
  // number counts from 1, as the tool's messages do, and must be 1 to 20; a 0 would wrap round to
  // an index far outside the vector. DoorSys(1, "COM1:") puts back what is there and so gives the
  // file unchanged.
  lines[number - 1] = value;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Nothing is written when the drop file is refused.
TEST_P(ConvertErrorTest, RefusesWithTheLineAndWritesNothing) {
  const BadDropFile& bad = GetParam();
  TempDir dir;
  WriteWholeFile(dir / bad.fileName, bad.text);
  // Writing a file is what makes the "out" folder. Without it the tool could refuse because of the
  // missing folder, and the drop file would not be what is tested.
  testing_support::WriteWholeFile(dir / "out/.keep", "");
  std::vector<std::string> words = {"convert", bad.format, dir / bad.fileName, "--out",
                                    dir / "out"};
  words.insert(words.end(), bad.options.begin(), bad.options.end());
  const auto result = RunRecordTool(words);
  EXPECT_EQ(result.exitCode, kError);
  EXPECT_NE(result.errors.find(bad.says), std::string::npos) << result.errors;
  // A refusal may not leave half an answer: neither "node=" nor "PC_COM1=" is printed.
  EXPECT_EQ(result.output, "");
  // Looks for the records by name, as the folder itself is never empty with .keep in it.
  for (const std::string name : {"CONFIG.1", "VQDOOR.1", "CONFIG.2", "VQDOOR.2"}) {
    EXPECT_FALSE(testing_support::PathExists(dir / ("out/" + name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConvertErrorTest,
    testing::Values(
        BadDropFile{"Door32TooShort", "door32.sys", "DOOR32.SYS", Lines({"2", "5", "38400"}),
                    "DOOR32.SYS has 3 lines; it needs at least 11"},
        // Nothing says how the caller is connected: the refusal, after the note that says why.
        BadDropFile{"Door32CommTypeUnknown", "door32.sys", "DOOR32.SYS",
                    Door32("3", "10", "1", "1"),
                    "note: DOOR32.SYS line 1 (comm type): \"3\" is not 0 (local), 1 (serial) or 2 "
                    "(telnet); the caller's line is unknown\n"
                    "lumbrack-records: the drop file does not say how the caller is connected; "
                    "give --line"},
        BadDropFile{"DoorSysOnAPrinterPort", "door.sys", "DOOR.SYS", DoorSys(1, "LPT1:"),
                    "does not say how the caller is connected; give --line"},
        // ENiGMA's socket door without the sysop's line.
        BadDropFile{"EnigmaSocketWithoutLine", "door32.sys", "DOOR32.SYS",
                    Lines({"2", "-1", "38400", "BBS", "1", "Ada", "Ada", "10", "10", "1", "1"}),
                    "gives no descriptor for the caller's line; give --line"},
        BadDropFile{"Door32NodeZero", "door32.sys", "DOOR32.SYS", Door32("2", "10", "1", "0"),
                    "names node 0, not one from 1 to 255; give --node"},
        BadDropFile{"Door32NodeTooLargeNoted", "door32.sys", "DOOR32.SYS",
                    Door32("2", "10", "1", "99999999999"), "line 11 (node)"},
        BadDropFile{"Door32NodeTooLarge", "door32.sys", "DOOR32.SYS",
                    Door32("2", "10", "1", "99999999999"), "names no node; give --node"},
        BadDropFile{"NodeOptionZero",
                    "door32.sys",
                    "DOOR32.SYS",
                    Door32("2", "10", "1", "1"),
                    "--node \"0\" is not a node number",
                    {"--node", "0"}},
        BadDropFile{"DoorSysTooShort", "door.sys", "DOOR.SYS", DoorSys(18, "0").substr(0, 40),
                    "it needs at least 20"},
        BadDropFile{"DorinfoWithoutNode", "dorinfo", "DORINFO.DEF",
                    Lines({"BBS", "A", "B", "COM1", "2400 BAUD,N,8,1", "0", "ADA", "Q", "Here", "1",
                           "10", "10"}),
                    "names no node; give --node"},
        BadDropFile{"UnknownFormat", "wildcat", "DOOR.SYS", DoorSys(1, "COM1:"),
                    "\"wildcat\" is not door.sys, door32.sys or dorinfo"},
        BadDropFile{"LineWithoutValue",
                    "door.sys",
                    "DOOR.SYS",
                    DoorSys(1, "COM1:"),
                    "--line needs a PC_COM1 value",
                    {"--line"}}),
    testing_support::ByNameField());

// Nothing writes DOOR.SYS into the fresh folder, so the path the tool is given names no file.
TEST(ConvertErrorTest, AMissingDropFileIsNamed) {
  TempDir out;
  const auto result = RunRecordTool({"convert", "door.sys", out / "DOOR.SYS", "--out", out.Path()});
  EXPECT_EQ(result.exitCode, kError);
  // The / binds tighter than the +, so the full path is made first and then joined to the words;
  // the message must name the file as it was given.
  EXPECT_NE(result.errors.find("no drop file " + out / "DOOR.SYS"), std::string::npos)
      << result.errors;
}

// The sample is one that converts without trouble elsewhere in these tests, so only the folder can
// be the reason. The tool is expected to refuse a missing folder and say so.
TEST(ConvertErrorTest, AMissingOutFolderIsNamed) {
  TempDir dir;
  const auto result = RunRecordTool(
      {"convert", "door32.sys", Sample("door32-local/DOOR32.SYS"), "--out", dir / "nowhere"});
  EXPECT_EQ(result.exitCode, kError);
  EXPECT_NE(result.errors.find("--out " + dir / "nowhere" + ": there is no such folder"),
            std::string::npos)
      << result.errors;
}

// A value a BBS wrote that the door cannot use: the record gets a sound default, and the
// sysop a note naming the line.
struct LenientValue {
  std::string format;
  // The whole drop file, with one value the tool has to replace or limit.
  std::string text;
  std::string field;  // the record's field as the tool dumps it
  // The beginning of the note, after the tool's prefix. It also gives the case its name.
  std::string note;
};

// These rows have no name field, so the name is made from the note. Two rows with the same note
// would get the same name, which gtest does not accept.
std::string CaseNameOf(const LenientValue& value) {
  return testing_support::CamelName(value.note);
}

class ConvertLenientTest : public testing::TestWithParam<LenientValue> {};

TEST_P(ConvertLenientTest, TakesASoundDefaultWithANote) {
  const LenientValue& value = GetParam();
  TempDir dir;
  // The file is called just "drop", so the format can come only from the command line. The notes
  // still say DOOR32.SYS, DOOR.SYS or DORINFOn.DEF, the name that belongs to the format.
  WriteWholeFile(dir / "drop", value.text);
  // --node 1 is given for all rows: the dorinfo row has no node in its file's name, and the record
  // is then VQDOOR.1 whatever the format.
  const auto result =
      RunRecordTool({"convert", value.format, dir / "drop", "--out", dir.Path(), "--node", "1"});
  // A value the door cannot use is no reason to refuse the caller, so the exit code has to be 0
  // even with a note.
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_NE(result.errors.find("lumbrack-records: note: " + value.note), std::string::npos)
      << result.errors;
  const auto dump = RunRecordTool({"dump", "drop", dir / "VQDOOR.1"});
  // The line ends on both sides make the whole line match: "securityLevel=0" would otherwise be
  // found at the start of a longer value too. The field therefore cannot be the first line of the
  // dump.
  EXPECT_NE(dump.output.find("\n" + value.field + "\n"), std::string::npos) << dump.output;
}

// What is taken depends on the kind of value. A security level of "ten", "-5" or nothing becomes
// 0, the lowest; a number too large, such as 99999999999, stops at 2147483647, the highest a
// signed 32-bit field holds; and an emulation that is unknown, or Avatar, becomes ANSI. Each row
// expects both the note and the field, so a default that is taken silently fails as well.
INSTANTIATE_TEST_SUITE_P(
    Values, ConvertLenientTest,
    testing::Values(
        LenientValue{"door32.sys", Door32("2", "ten", "1", "1"), "securityLevel=0",
                     "DOOR32.SYS line 8 (security level): \"ten\" is not a number; 0 is taken"},
        LenientValue{"door32.sys", Door32("2", "-5", "1", "1"), "securityLevel=0",
                     "DOOR32.SYS line 8 (security level): \"-5\" is negative; 0 is taken"},
        LenientValue{"door32.sys", Door32("2", "", "1", "1"), "securityLevel=0",
                     "DOOR32.SYS line 8 (security level): empty; 0 is taken"},
        LenientValue{"door32.sys", Door32("2", "10", "5", "1"), "callerEmulation=ANS",
                     "DOOR32.SYS line 10 (emulation): \"5\" is not 0 to 4; ANSI is taken"},
        LenientValue{"door32.sys", Door32("2", "10", "2", "1"), "callerEmulation=ANS",
                     "DOOR32.SYS line 10 (emulation): Avatar (2) is shown as ANSI"},
        LenientValue{"door.sys", DoorSys(20, "XX"), "callerEmulation=ANS",
                     "DOOR.SYS line 20 (graphics): \"XX\" is not GR, NG, 7E, RIP or AVT; ANSI is "
                     "taken"},
        LenientValue{"door.sys", DoorSys(18, "99999999999"), "timeLeft=2147483647",
                     "DOOR.SYS line 18 (seconds left): \"99999999999\" is beyond 2147483647; "
                     "2147483647 is taken"},
        LenientValue{"door.sys", DoorSys(5, "99999999999 BPS"), "baudRate=2147483647",
                     "DOOR.SYS line 5 (locked speed): \"99999999999 BPS\" is beyond 2147483647"},
        LenientValue{"dorinfo",
                     Lines({"BBS", "A", "B", "COM1", "2400 BAUD,N,8,1", "0", "ADA", "Q", "Here",
                            "7", "-1", "10"}),
                     "callerEmulation=ANS",
                     "DORINFOn.DEF line 10 (graphics): \"7\" is not 0, 1 or 2; ANSI is taken"}),
    testing_support::ByCaseName());

}  // namespace
