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

constexpr int kError = 2;

std::string Sample(const std::string& name) {
  return std::string(LUMBRACK_SOURCE_DIR) + "/tests/tools/samples/" + name;
}

template <class Record>
Record ReadRecord(const std::string& path) {
  Record record;
  const std::string bytes = ReadWholeFile(path).value_or("");
  EXPECT_EQ(bytes.size(), Record::kSize) << path;
  std::copy_n(bytes.begin(), std::min(bytes.size(), Record::kSize), record.bytes.begin());
  return record;
}

struct Conversion {
  const char* name;
  std::string sample;
  std::string format;
  std::vector<std::string> options;
  // What the tool prints, and what the drop record holds.
  int node;
  std::string line;
  std::string userName;
  std::string userSecondLine;
  std::string conferenceAccess;
  int securityLevel;
  int timeLeft;
  std::string callerEmulation;
  bool localMode;
  int baudRate;
};

class ConvertTest : public testing::TestWithParam<Conversion> {
 protected:
  TempDir out;
};

TEST_P(ConvertTest, WritesBothRecordsAndPrintsTheLine) {
  const Conversion& c = GetParam();
  std::vector<std::string> words = {"convert", c.format, Sample(c.sample), "--out", out.Path()};
  words.insert(words.end(), c.options.begin(), c.options.end());
  const auto result = RunRecordTool(words);
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.output, "node=" + std::to_string(c.node) + "\nPC_COM1=" + c.line + "\n");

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
  EXPECT_EQ(config.dropFileDir(), "C:\\BBS");
  EXPECT_EQ(config.captureDir(), "C:\\BBS");
  EXPECT_EQ(config.comPort(), 1);

  // Both pass the check.
  for (const std::string name : {"CONFIG.", "VQDOOR."}) {
    const auto check = RunRecordTool({"check", out / (name + node)});
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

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
        // A telnet caller on socket 5: raw, since the BBS has negotiated already.
        Conversion{"Door32Socket",
                   "door32-telnet/DOOR32.SYS",
                   "door32.sys",
                   {},
                   2,
                   "fd:5",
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
                   38400}),
    testing_support::ByNameField());

TEST(ConvertNotesTest, SaysWhatItHadToCutOrCap) {
  TempDir out;
  const auto result =
      RunRecordTool({"convert", "door32.sys", Sample("hostile/DOOR32.SYS"), "--out", out.Path()});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_NE(result.errors.find("note: userName cut to 30 characters"), std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("note: securityLevel 999 capped at 255"), std::string::npos)
      << result.errors;
}

TEST(ConvertLineEndTest, ReadsLfCrAndCrLfLinesAlikeAndStopsAtCtrlZ) {
  const std::vector<std::string> values = {"2",         "7",  "38400", "BBS", "1", "Ada Quill",
                                           "Ada Quill", "20", "10",    "0",   "3"};
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    TempDir out;
    std::string text;
    for (const std::string& v : values) text += v + end;
    text +=
        "\x1A"
        "garbage after the end";
    WriteWholeFile(out / "DOOR32.SYS", text);
    const auto result =
        RunRecordTool({"convert", "door32.sys", out / "DOOR32.SYS", "--out", out.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "node=3\nPC_COM1=fd:7\n");
    const auto drop = ReadRecord<kit::DropRecord>(out / "VQDOOR.3");
    EXPECT_EQ(drop.userName(), "Ada Quill");
    EXPECT_EQ(drop.userSecondLine(), "");  // the handle is the name
    EXPECT_EQ(drop.timeLeft(), 600);
    EXPECT_EQ(drop.callerEmulation(), "ASC");
  }
}

struct BadDropFile {
  const char* name;
  std::string format;
  std::string fileName;
  std::string text;  // lines joined by CR LF
  std::string says;
  std::vector<std::string> options = {};
};

class ConvertErrorTest : public testing::TestWithParam<BadDropFile> {};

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
  testing_support::WriteWholeFile(dir / "out/.keep", "");
  std::vector<std::string> words = {"convert", bad.format, dir / bad.fileName, "--out",
                                    dir / "out"};
  words.insert(words.end(), bad.options.begin(), bad.options.end());
  const auto result = RunRecordTool(words);
  EXPECT_EQ(result.exitCode, kError);
  EXPECT_NE(result.errors.find(bad.says), std::string::npos) << result.errors;
  EXPECT_EQ(result.output, "");
  for (const std::string name : {"CONFIG.1", "VQDOOR.1", "CONFIG.2", "VQDOOR.2"}) {
    EXPECT_FALSE(testing_support::PathExists(dir / ("out/" + name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConvertErrorTest,
    testing::Values(
        BadDropFile{"Door32TooShort", "door32.sys", "DOOR32.SYS", Lines({"2", "5", "38400"}),
                    "DOOR32.SYS has 3 lines; it needs at least 11"},
        BadDropFile{"Door32CommType3", "door32.sys", "DOOR32.SYS", Door32("3", "10", "1", "1"),
                    "DOOR32.SYS line 1 (comm type): \"3\" is not a whole number from 0 to 2"},
        BadDropFile{"Door32SecurityNotANumber", "door32.sys", "DOOR32.SYS",
                    Door32("2", "ten", "1", "1"), "line 8 (security level)"},
        BadDropFile{"Door32SecurityNegative", "door32.sys", "DOOR32.SYS",
                    Door32("2", "-5", "1", "1"), "line 8 (security level)"},
        BadDropFile{"Door32Emulation5", "door32.sys", "DOOR32.SYS", Door32("2", "10", "5", "1"),
                    "line 10 (emulation)"},
        BadDropFile{"Door32Node0", "door32.sys", "DOOR32.SYS", Door32("2", "10", "1", "0"),
                    "names node 0, not one from 1 to 255; give --node"},
        BadDropFile{"Door32NodeTooBig", "door32.sys", "DOOR32.SYS",
                    Door32("2", "10", "1", "99999999999"), "line 11 (node)"},
        BadDropFile{"NodeOption0",
                    "door32.sys",
                    "DOOR32.SYS",
                    Door32("2", "10", "1", "1"),
                    "--node \"0\" is not a node number",
                    {"--node", "0"}},
        BadDropFile{"DoorSysGraphicsXX", "door.sys", "DOOR.SYS", DoorSys(20, "XX"),
                    "DOOR.SYS line 20 (graphics): \"XX\" is not GR, NG, 7E or RIP"},
        BadDropFile{"DoorSysLpt1", "door.sys", "DOOR.SYS", DoorSys(1, "LPT1:"),
                    "line 1 (COM port)"},
        BadDropFile{"DoorSysSecondsTooBig", "door.sys", "DOOR.SYS", DoorSys(18, "99999999999"),
                    "line 18 (seconds left)"},
        BadDropFile{"DoorSysTooShort", "door.sys", "DOOR.SYS", DoorSys(18, "0").substr(0, 40),
                    "it needs at least 20"},
        BadDropFile{"DorinfoWithoutNode", "dorinfo", "DORINFO.DEF",
                    Lines({"BBS", "A", "B", "COM1", "2400 BAUD,N,8,1", "0", "ADA", "Q", "Here", "1",
                           "10", "10"}),
                    "names no node; give --node 1..255"},
        BadDropFile{"UnknownFormat", "wildcat", "DOOR.SYS", DoorSys(1, "COM1:"),
                    "\"wildcat\" is not door.sys, door32.sys or dorinfo"}),
    testing_support::ByNameField());

TEST(ConvertErrorTest, AMissingDropFileIsNamed) {
  TempDir out;
  const auto result = RunRecordTool({"convert", "door.sys", out / "DOOR.SYS", "--out", out.Path()});
  EXPECT_EQ(result.exitCode, kError);
  EXPECT_NE(result.errors.find("cannot open " + out / "DOOR.SYS"), std::string::npos)
      << result.errors;
}

}  // namespace
