// lumbrack-records check --kind message: the door's message file looked over as the door
// will show it, each warning with its line; and what it says of the frame, held against what
// the real door draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/tools/launcher_fixture.h"

namespace {

using namespace launcher_testing;
using testing_support::PrintTo;
using testing_support::RunRecordTool;

struct MessageFile {
  const char* name;
  std::string bytes;
  std::vector<std::string> says;  // each in a "FILE: warning: " line; none: a sound file
};

class MessageCheckTest : public testing::TestWithParam<MessageFile> {
 protected:
  TempDir dir;
};

TEST_P(MessageCheckTest, WarnsWithTheLines) {
  const MessageFile& file = GetParam();
  const std::string path = dir / "message.txt";
  WriteWholeFile(path, file.bytes);
  const auto result = RunRecordTool({"check", "--kind", "message", path});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  for (const std::string& says : file.says) {
    EXPECT_TRUE(Holds(result.output, path + ": warning: " + says)) << result.output;
  }
  const std::string summary =
      file.says.empty() ? ": a sound message file\n" : "; the door shows it all the same\n";
  EXPECT_TRUE(result.output.ends_with(summary)) << result.output;
  if (file.says.empty()) {
    EXPECT_FALSE(Holds(result.output, "warning")) << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MessageCheckTest,
    testing::Values(
        MessageFile{"TheBundledOne", "Ada Quill\r\nWelcome aboard!\x01 And more.\r\n", {}},
        // A last line end, or a ^Z after the text as DOS editors leave it, is no line.
        MessageFile{"EndsWithAControlZ", "Ada\r\nHello\r\n\x1A", {}},
        MessageFile{"AnEmptyMessage", "Ada\r\n\r\n", {}},
        MessageFile{
            "NoSecondLine", "Ada Quill\r\n", {"line 2: missing: the message's row stays empty"}},
        MessageFile{"NoSecondLineNorEnd", "Ada Quill", {"line 2: missing"}},
        MessageFile{"Empty", "", {"lines 1 and 2: missing: the file is empty"}},
        MessageFile{"AThirdLine",
                    "Ada\r\nHello\r\nGoodbye\r\n",
                    {"line 3: ignored: the door shows the first two lines only"}},
        MessageFile{"ThirdToFifthLines",
                    "Ada\r\nHello\r\nOne\r\n\r\nThree\r\n\r\n",
                    {"lines 3 to 5: ignored"}},
        MessageFile{"TextAfterAControlZ",
                    "Ada\r\nHello\r\n\x1Ahidden",
                    {"after line 2: 6 bytes after the ^Z (1Ah) that ends the file: ignored"}},
        // Unix line ends: one line to the door.
        MessageFile{"LineFeedsOnly",
                    "Ada\nHello\n",
                    {"line 1: holds 2 lone LFs: the door ends a line only at CR (CR LF)",
                     "line 2: missing"}},
        MessageFile{"AMessageTooWide",
                    "Ada\r\n" + std::string(75, 'x') + "\r\n",
                    {"line 2: the message takes 75 columns: up to 74 fit inside the frame, so it "
                     "covers the frame's right side"}},
        MessageFile{"AMessageToTheEdge",
                    "Ada\r\n" + std::string(76, 'x') + "\r\n",
                    {"line 2: the message takes 76 columns: up to 74 fit inside the frame, so it "
                     "covers the frame's right side up to the screen's edge"}},
        MessageFile{"AMessagePastTheEdge",
                    "Ada\r\n" + std::string(77, 'x') + "\r\n",
                    {"line 2: the message takes 77 columns: up to 74 fit inside the frame, so it "
                     "runs past the screen's edge and wraps onto the frame's bottom row"}},
        MessageFile{"ANameTooWide",
                    std::string(67, 'A') + "\r\nHello\r\n",
                    {"line 1: the name takes 67 columns and \" wrote: \" 8 more: up to 66 fit "
                     "inside the frame, so the line covers the frame's right side"}},
        MessageFile{"ANamePastTheEdge",
                    std::string(75, 'A') + "\r\nHello\r\n",
                    {"line 1: the name takes 75 columns and \" wrote: \" 8 more: up to 66 fit "
                     "inside the frame, so the line runs past the screen's edge and wraps onto "
                     "the message's row"}},
        // Past 255 characters the door skips the rest of the line.
        MessageFile{"ALineTooLong",
                    std::string(300, 'A') + "\r\nHello\r\n",
                    {"line 1: 300 characters; the door reads the first 255 and skips the rest",
                     "line 1: the name takes 255 columns"}},
        MessageFile{"APauseTooFar",
                    "Ada\r\n" + std::string(48, 'y') + "\x01z\r\n",
                    {"line 2: the pause after 48 columns shows its 27-column prompt over the "
                     "frame's right side, which is blank once the prompt is erased; a pause fits "
                     "after up to 47 columns"}},
        MessageFile{"AClearScreen",
                    "Ada\r\n@CLS@Hello\r\n",
                    {"line 2: @CLS@ clears both screens: the logo and the frame go"}}),
    testing_support::ByNameField());

// The file is named kelvo.src: the kind needs no saying. Another name without --kind is taken
// for a record, as before.
TEST_F(MessageCheckTest, KelvoSrcIsAMessageByItsName) {
  const std::string path = dir / "KELVO.SRC";
  WriteWholeFile(path, "Ada\r\n");
  const auto result = RunRecordTool({"check", path});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_TRUE(Holds(result.output, "warning: line 2: missing")) << result.output;
  const auto missing = RunRecordTool({"check", "--kind", "message", dir / "none.src"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(Holds(missing.errors, "no message file " + dir / "none.src")) << missing.errors;
}

// What the check says of the frame is what the door draws: the frame stays whole exactly when
// the check finds nothing.
struct Drawn {
  const char* name;
  std::string author;
  std::string message;
};

class MessageOnTheDoorsScreenTest : public LauncherTest,
                                    public testing::WithParamInterface<Drawn> {};

// The frame on the door's final screen: its bottom row whole, and both side rows above it with
// "|" in columns 2 and 79.
bool FrameIsWhole(const std::string& screen) {
  const std::string bottom =
      " `--[/Q]------------------------------------------[Lumbrack 1.0b Tarnoc '97]--'";
  std::vector<std::string> rows;
  for (std::size_t start = 0; start < screen.size();) {
    const std::size_t end = std::min(screen.find('\n', start), screen.size());
    std::string row = screen.substr(start, end - start);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
    start = end + 1;
  }
  for (std::size_t i = 2; i < rows.size(); ++i) {
    if (!rows[i].starts_with(" `--[/Q]")) continue;
    const auto side = [](const std::string& row) {
      return row.size() >= 79 && row[1] == '|' && row[78] == '|';
    };
    return rows[i] == bottom && side(rows[i - 1]) && side(rows[i - 2]);
  }
  return false;
}

TEST_P(MessageOnTheDoorsScreenTest, TheFrameStaysWholeExactlyWhenTheCheckFindsNothing) {
  const Drawn& drawn = GetParam();
  const std::string message = scratch / "kelvo.src";
  WriteWholeFile(message, drawn.author + "\r\n" + drawn.message + "\r\n");
  const auto check = RunRecordTool({"check", message});
  ASSERT_EQ(check.exitCode, 0) << check.errors;
  const Launched run =
      Run({{"--message", message, DropFile("door32-local/DOOR32.SYS")}, bbs.Path()});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(FrameIsWhole(run.screen), !Holds(check.output, "warning"))
      << check.output << run.screen;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, MessageOnTheDoorsScreenTest,
    testing::Values(Drawn{"BothFit", std::string(66, 'A'), std::string(74, 'x')},
                    Drawn{"NameOneTooWide", std::string(67, 'A'), "Hello"},
                    Drawn{"MessageOneTooWide", "Ada", std::string(75, 'x')},
                    Drawn{"MessageWraps", "Ada", std::string(77, 'x')},
                    Drawn{"ColourCodesTakeNoRoom", "@X0E" + std::string(66, 'A'),
                          "@X0F" + std::string(37, 'x') + "@x03" + std::string(37, 'x')},
                    // An "@" starts a word, drawn in capitals with the blank after it.
                    Drawn{"AWordTakesItsRoom", "Ada",
                          std::string(58, 'x') + " mail@isle.example now"},
                    Drawn{"APauseFits", "Ada", std::string(47, 'y') + "\x01zzz"},
                    Drawn{"APauseTooFar", "Ada", std::string(48, 'y') + "\x01zzz"},
                    Drawn{"APauseInTheNameTooFar", std::string(48, 'A') + "\x01", "Hello"}),
    testing_support::ByNameField());

}  // namespace
