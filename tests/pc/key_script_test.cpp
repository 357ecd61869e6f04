// Scripts of the sysop's keys: the parser, and scripts played into a real keyboard buffer and
// into a headless machine, from a file and from a pipe.
#include "pc/key_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc/machine.h"
#include "tests/support/case_name.h"
#include "tests/support/failure_of.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

using namespace std::chrono_literals;
using testing_support::FailureOf;

// Generous: only a script that never gets there fails.
bool Eventually(const std::function<bool()>& condition) {
  // The condition is tried before the clock is looked at, so it gets at least one try, and one
  // that already holds returns without a sleep. A steady clock keeps a change of the system's time
  // from cutting the wait short.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Keys as (character, scan code) pairs, for comparing and printing.
std::vector<std::pair<int, int>> Pairs(const std::vector<KeyStroke>& keys) {
  // Standard pairs compare with == and are printed by the test library itself, so a failed
  // comparison shows the numbers of both lists.
  std::vector<std::pair<int, int>> pairs;
  for (const KeyStroke& key : keys) pairs.emplace_back(key.character, key.scanCode);
  return pairs;
}

// A step written briefly: a key's pair, or a wait in milliseconds.
struct Step {
  int character = -1;  // -1 for a wait
  // The scan code of a key, or the milliseconds when character is negative: Key(0, 0x3B) holds
  // 0x3B, Wait(500) holds 500.
  int scanOrWait = 0;
};
constexpr Step Key(int character, int scanCode) {
  return {character, scanCode};
}
// The -1 is what the parse test branches on. Zero could not serve as the mark, since function and
// movement keys have character 0.
constexpr Step Wait(int milliseconds) {
  return {-1, milliseconds};
}

using testing_support::PrintTo;

// The name becomes the end of the test's name, so it must be unique in the table and made of
// letters and digits. The steps stand in the order the parser must give them.
struct ScriptLine {
  const char* name;
  std::string line;
  std::vector<Step> steps;
};

class KeyScriptParseTest : public ::testing::TestWithParam<ScriptLine> {};

TEST_P(KeyScriptParseTest, GivesTheStepsOfTheLine) {
  std::vector<KeyScriptStep> steps;
  // A success is nullopt here, so a line that is refused shows its message in the failure.
  ASSERT_EQ(FailureOf(ParseKeyScriptLine(GetParam().line, steps)), std::nullopt) << GetParam().line;
  // This must stop the test, not merely note the failure: the loop below uses one index for both
  // lists and would read past the end of a shorter one.
  ASSERT_EQ(steps.size(), GetParam().steps.size()) << GetParam().line;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& expected = GetParam().steps[i];
    // Below zero, not zero: a key such as F1 is expected with character 0 and must take the other
    // branch.
    if (expected.character < 0) {
      EXPECT_FALSE(steps[i].key) << i;
      EXPECT_EQ(steps[i].wait, std::chrono::milliseconds(expected.scanOrWait)) << i;
    } else {
      // Stops here if the step is a wait, because the next two lines look inside the key.
      ASSERT_TRUE(steps[i].key) << i;
      EXPECT_EQ(steps[i].key->character, expected.character) << GetParam().line << " #" << i;
      EXPECT_EQ(steps[i].key->scanCode, expected.scanOrWait) << GetParam().line << " #" << i;
    }
  }
}

// The scan code tells apart keys that share a character: Ctrl-H and Backspace both give 08h, with
// 23h and 0Eh. Keys that type no character have 0 and their scan code alone. The codes do not run
// on evenly: F10 is 44h but F11 is 85h, so both sides of that gap have a row. Text gives the same
// scan code for either case of a letter, as H and h show with 23h.
INSTANTIATE_TEST_SUITE_P(
    Lines, KeyScriptParseTest,
    ::testing::Values(
        ScriptLine{"FunctionKeys",
                   "F1 F10 F11 F12",
                   {Key(0, 0x3B), Key(0, 0x44), Key(0, 0x85), Key(0, 0x86)}},
        ScriptLine{"ShiftedFunctionKeys",
                   "Shift-F1 Ctrl-F1 Alt-F1 Ctrl-F10 Alt-F12",
                   {Key(0, 0x54), Key(0, 0x5E), Key(0, 0x68), Key(0, 0x67), Key(0, 0x8C)}},
        ScriptLine{"AltKeys",
                   "Alt-S Alt-x Alt-1 Alt-0",
                   {Key(0, 0x1F), Key(0, 0x2D), Key(0, 0x78), Key(0, 0x81)}},
        ScriptLine{"CtrlLetters",
                   "Ctrl-A Ctrl-H Ctrl-Z",
                   {Key(0x01, 0x1E), Key(0x08, 0x23), Key(0x1A, 0x2C)}},
        ScriptLine{
            "MovementKeys",
            "PgUp PgDn Home End Ins Del",
            {Key(0, 0x49), Key(0, 0x51), Key(0, 0x47), Key(0, 0x4F), Key(0, 0x52), Key(0, 0x53)}},
        ScriptLine{"ArrowKeys",
                   "Up Down Left Right",
                   {Key(0, 0x48), Key(0, 0x50), Key(0, 0x4B), Key(0, 0x4D)}},
        ScriptLine{"NamedKeys",
                   "Esc Enter Tab Backspace",
                   {Key(0x1B, 0x01), Key(0x0D, 0x1C), Key(0x09, 0x0F), Key(0x08, 0x0E)}},
        ScriptLine{"AnyCase", "f1 ALT-s enter", {Key(0, 0x3B), Key(0, 0x1F), Key(0x0D, 0x1C)}},
        ScriptLine{"QuotedText",
                   "\"Hi there\"",
                   {Key('H', 0x23), Key('i', 0x17), Key(' ', 0x39), Key('t', 0x14), Key('h', 0x23),
                    Key('e', 0x12), Key('r', 0x13), Key('e', 0x12)}},
        ScriptLine{
            "EscapesInQuotedText",
            R"("a\"b\\" "#")",
            {Key('a', 0x1E), Key('"', 0x28), Key('b', 0x30), Key('\\', 0x2B), Key('#', 0x04)}},
        ScriptLine{"Utf8Text", "\"\xC3\xA9\"", {Key(0x82, 0)}},  // é, the PC character set's 82h
        ScriptLine{"Waits", "wait 500ms F1 WAIT 2s", {Wait(500), Key(0, 0x3B), Wait(2000)}},
        ScriptLine{"TextBetweenKeys", "F2\"x\"F3", {Key(0, 0x3C), Key('x', 0x2D), Key(0, 0x3D)}},
        ScriptLine{"CommentAfterKeys", "  F1  # Alt-X is not pressed", {Key(0, 0x3B)}},
        ScriptLine{"OnlyAComment", "# only a comment", {}}, ScriptLine{"EmptyLine", "", {}}),
    [](const ::testing::TestParamInfo<ScriptLine>& row) { return std::string(row.param.name); });

struct BadLine {
  const char* name;
  std::string line;
  std::string error;
};

class KeyScriptErrorTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(KeyScriptErrorTest, NamesWhatIsWrong) {
  std::vector<KeyScriptStep> steps;
  // A line that parses gives nullopt, which equals no message, so an unexpected success fails the
  // row as well.
  EXPECT_EQ(FailureOf(ParseKeyScriptLine(GetParam().line, steps)), GetParam().error);
}

// The rows pin down where a rule ends. Alt-1 is a key but Ctrl-1 is not, and a good F1 does not
// save the unknown word after it. FFh can never occur in UTF-8, while the three bytes of the
// NoPcKey row are valid UTF-8 for a character that no key types, so the two get different
// messages. The TooLong row is nothing but spaces, so only its length can be at fault.
INSTANTIATE_TEST_SUITE_P(
    Lines, KeyScriptErrorTest,
    ::testing::Values(
        BadLine{"F13", "F13", "unknown key 'F13'"}, BadLine{"F0", "F0", "unknown key 'F0'"},
        BadLine{"F01", "F01", "unknown key 'F01'"},
        BadLine{"AltF13", "Alt-F13", "unknown key 'Alt-F13'"},
        BadLine{"Ctrl1", "Ctrl-1", "unknown key 'Ctrl-1'"},
        BadLine{"ShiftA", "Shift-A", "unknown key 'Shift-A'"},
        BadLine{"AltAlone", "Alt-", "unknown key 'Alt-'"},
        BadLine{"UnknownWord", "F1 hello", "unknown key 'hello'"},
        BadLine{"UnclosedQuote", "\"open", "text without its closing quote"},
        BadLine{"NotUtf8", "\"\xFF\"", "text that is not UTF-8"},
        BadLine{"NoPcKey", "\"\xE2\x82\xAC\"", "no PC key types '\xE2\x82\xAC'"},
        BadLine{"WaitWithoutTime", "wait", "wait needs a time such as 500ms or 2s"},
        BadLine{"WaitWithoutUnit", "wait 5", "wait needs a time such as 500ms or 2s, not '5'"},
        BadLine{"WaitInMinutes", "wait 5m", "wait needs a time such as 500ms or 2s, not '5m'"},
        BadLine{"WaitForText", "wait \"x\"", "wait needs a time such as 500ms or 2s"},
        BadLine{"TooLong", std::string(kMostKeyScriptLineBytes + 1, ' '), "too long"}),
    [](const ::testing::TestParamInfo<BadLine>& row) { return std::string(row.param.name); });

TEST(KeyScriptParseTest, AnErrorNamesItsLine) {
  std::vector<KeyScriptStep> steps;
  EXPECT_EQ(FailureOf(ParseKeyScript("F1\r\n\"text\"\nF13\nEnter\n", steps)),
            "PC_KEYS: line 3: unknown key 'F13'");
  // The second line has no line end, yet it is counted and measured like the others.
  EXPECT_EQ(
      FailureOf(ParseKeyScript("F1\n" + std::string(kMostKeyScriptLineBytes + 1, ' '), steps)),
      "PC_KEYS: line 2: too long");
}

// The longest line is taken; one byte more is refused as soon as that much of it has come,
// however it arrives, and however much more would follow.
TEST(KeyScriptLinesTest, HoldsNoLineLongerThanTheBound) {
  // The two quotes count towards the bound, so two letters fewer than the bound make a line of
  // exactly that length, and each letter gives one step.
  const std::string longest = "\"" + std::string(kMostKeyScriptLineBytes - 2, 'a') + "\"";
  std::vector<KeyScriptStep> steps;
  EXPECT_EQ(FailureOf(ParseKeyScriptLine(longest, steps)), std::nullopt);
  EXPECT_EQ(steps.size(), kMostKeyScriptLineBytes - 2);

  // The next line as text, "(none)" when none has all come, or the failure.
  const auto next = [](KeyScriptLines& lines) -> std::string {
    const Result<std::optional<std::string>> line = lines.Next();
    if (!line) return line.error().message;
    return line->value_or("(none)");
  };
  KeyScriptLines lines;
  // Three lines arrive in one piece, and the last has no line end yet.
  lines.Add("F1\n" + longest + "\nF2");
  EXPECT_EQ(next(lines), "F1");
  EXPECT_EQ(next(lines), longest);
  EXPECT_EQ(next(lines), "(none)") << "the last line waits for its end";
  // Says that nothing more will come, which turns the waiting "F2" into a complete line.
  lines.End();
  EXPECT_EQ(next(lines), "F2");
  EXPECT_TRUE(lines.Ended());

  KeyScriptLines endless;
  // The loop runs once more when the sum equals the bound, so the total always ends above it: with
  // a bound of 1000 it would add 11 times 100, or 1100 bytes. None of them is a line end.
  for (std::size_t added = 0; added <= kMostKeyScriptLineBytes; added += 100) {
    endless.Add(std::string(100, '\0'));
  }
  // The refusal comes without End having been called and without a line end in sight.
  EXPECT_EQ(next(endless), "PC_KEYS: line 1: too long");
}

// The keys a buffer receives, taken as a program would take them, until `count` have come.
std::vector<KeyStroke> TakeKeys(KeyboardBuffer& keyboard, std::size_t count) {
  std::vector<KeyStroke> keys;
  // The result is dropped on purpose: after a timeout the list is simply too short, and the
  // caller's comparison shows which keys are missing.
  Eventually([&] {
    while (auto key = keyboard.Pop()) keys.push_back(*key);
    // Each round empties the buffer, which makes room for the script's thread, so more keys than
    // the buffer holds can pass through. The list may also end up longer than count, and an extra
    // key then fails the comparison.
    return keys.size() >= count;
  });
  return keys;
}

// Takes the expected keys from the parser itself, leaving out the waits. The play tests thus check
// order and loss, while the codes are checked by the parse tests above.
std::vector<KeyStroke> StepKeys(const std::string& script) {
  std::vector<KeyScriptStep> steps;
  // An ASSERT would not compile in a function that returns a value.
  EXPECT_EQ(FailureOf(ParseKeyScript(script, steps)), std::nullopt);
  std::vector<KeyStroke> keys;
  for (const KeyScriptStep& step : steps) {
    if (step.key) keys.push_back(*step.key);
  }
  return keys;
}

class KeyScriptPlayTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& text) {
    // Every call uses the same path, so a test must open one script before it writes the next.
    const std::string path = folder_ / "keys.txt";
    folder_.WriteFile("keys.txt", text);
    return path;
  }
  std::string Pipe() {
    const std::string path = folder_ / "keys.pipe";
    // mkfifo fails if the path already exists, so a test can call this once, or again after
    // removing the pipe.
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  testing::TempFolder folder_;
  // The test library builds a new fixture for each test, so keys left here by one test do not
  // reach the next.
  KeyboardBuffer keyboard_;
};

TEST_F(KeyScriptPlayTest, AFullBufferWaitsAndNoKeyIsLost) {
  // Twenty letters, F1 and Alt-X. The count must stay above the buffer's capacity, or the buffer
  // would never fill.
  const std::string text = "\"abcdefghijklmnopqrst\" F1 wait 1ms Alt-X";  // 22 keys
  KeyScript script(keyboard_);
  ASSERT_EQ(FailureOf(script.Open(Script(text))), std::nullopt);
  script.Start();
  // Nothing takes keys yet, so a full buffer stays full, and the check for an unfinished script
  // below cannot race with the script's end.
  ASSERT_TRUE(Eventually([&] { return keyboard_.Count() == KeyboardBuffer::kCapacity; }));
  EXPECT_FALSE(script.Finished());
  const std::vector<KeyStroke> keys = TakeKeys(keyboard_, 22);
  EXPECT_EQ(Pairs(keys), Pairs(StepKeys(text)));
  // Polled, because the last key can be taken a moment before the script counts as finished.
  EXPECT_TRUE(Eventually([&] { return script.Finished(); }));
  EXPECT_EQ(FailureOf(script.Status()), std::nullopt);
}

// Keys with no wait before them are in the buffer once Start returns, before the program runs.
TEST_F(KeyScriptPlayTest, AFilesFirstKeysAreInBeforeTheProgramRuns) {
  const std::string text = "PgUp Enter wait 1ms F1";
  KeyScript script(keyboard_);
  ASSERT_EQ(FailureOf(script.Open(Script(text))), std::nullopt);
  script.Start();
  // Checked once, without polling, since the keys must be there on return. It is "at least"
  // because the wait is only 1 ms and F1 may have come in already.
  EXPECT_GE(keyboard_.Count(), 2u);
  const std::vector<KeyStroke> keys = TakeKeys(keyboard_, 3);
  EXPECT_EQ(Pairs(keys), Pairs(StepKeys(text)));
  EXPECT_TRUE(Eventually([&] { return script.Finished(); }));

  // With no wait in the script and room for both keys, the count is exact and the script is
  // finished as soon as Start returns.
  KeyboardBuffer keyboard;
  KeyScript keysOnly(keyboard);
  ASSERT_EQ(FailureOf(keysOnly.Open(Script("PgUp Enter"))), std::nullopt);
  keysOnly.Start();
  EXPECT_EQ(keyboard.Count(), 2u);
  EXPECT_TRUE(keysOnly.Finished()) << "nothing left to play";
}

TEST_F(KeyScriptPlayTest, APipeIsPlayedAsItComesAndItsEndEndsTheScript) {
  const std::string path = Pipe();
  KeyScript script(keyboard_);
  ASSERT_EQ(FailureOf(script.Open(path)), std::nullopt) << "opening waits for no writer";
  script.Start();
  // Opening a pipe for writing blocks until someone has it open for reading. The script already
  // holds that end, otherwise the test would hang here.
  const int writer = open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // The piece ends inside the quoted text. It must be kept until the rest of the line comes, not
  // refused for its missing quote.
  ASSERT_EQ(write(writer, "F1 \"a", 5), 5);
  ASSERT_EQ(write(writer, "b\"\n", 3), 3);
  EXPECT_EQ(Pairs(TakeKeys(keyboard_, 3)), Pairs(StepKeys("F1 \"ab\"")));
  // The line is played out, but the writer is still open, so more may follow.
  EXPECT_FALSE(script.Finished());
  ASSERT_EQ(write(writer, "Alt-X", 5), 5);  // the last line needs no line end
  // Closing the only writer gives the reader its end of file, which also completes the unfinished
  // Alt-X line.
  close(writer);
  EXPECT_EQ(Pairs(TakeKeys(keyboard_, 1)), Pairs(StepKeys("Alt-X")));
  EXPECT_TRUE(Eventually([&] { return script.Finished(); }));
  EXPECT_EQ(FailureOf(script.Status()), std::nullopt);
}

TEST_F(KeyScriptPlayTest, ABadLineInAPipeStopsTheScriptThere) {
  const std::string path = Pipe();
  KeyScript script(keyboard_);
  ASSERT_EQ(FailureOf(script.Open(path)), std::nullopt);
  script.Start();
  const int writer = open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string text = "F1\nNope\nF2\n";
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(writer);
  ASSERT_TRUE(Eventually([&] { return !script.Status(); }));
  EXPECT_EQ(FailureOf(script.Status()), "PC_KEYS: line 2: unknown key 'Nope'");
  // Unlike a file, a pipe is checked line by line as it is played, so the good line before the bad
  // one has reached the buffer.
  EXPECT_EQ(Pairs(TakeKeys(keyboard_, 1)), Pairs(StepKeys("F1")));
  // Stops the script first, so that no thread can still add a key while the buffer is checked for
  // F2.
  script.Stop();
  EXPECT_FALSE(keyboard_.Ready());
  // A script that failed does not count as finished, even after Stop.
  EXPECT_FALSE(script.Finished());
}

// A line that never ends is refused once it is too long, while its writer still writes.
TEST_F(KeyScriptPlayTest, APipesLineTooLongStopsTheScriptWithoutWaitingForItsEnd) {
  const std::string path = Pipe();
  KeyScript script(keyboard_);
  ASSERT_EQ(FailureOf(script.Open(path)), std::nullopt);
  script.Start();
  const int writer = open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // Twice the bound with no line end. The writer stays open until the test's last line, so the
  // refusal cannot come from the end of the pipe.
  const std::string text = "F1\n" + std::string(2 * kMostKeyScriptLineBytes, 'x');
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ASSERT_TRUE(Eventually([&] { return !script.Status(); }));
  EXPECT_EQ(FailureOf(script.Status()), "PC_KEYS: line 2: too long");
  EXPECT_EQ(Pairs(TakeKeys(keyboard_, 1)), Pairs(StepKeys("F1")));
  script.Stop();
  close(writer);
}

TEST_F(KeyScriptPlayTest, AFileWithABadLineIsRefusedBeforeAnyKey) {
  KeyScript script(keyboard_);
  EXPECT_EQ(FailureOf(script.Open(Script("F1\nF2\nF13\n"))), "PC_KEYS: line 3: unknown key 'F13'");
  // A separate KeyScript refuses this one, and the first script must still report its own failure
  // two lines further on.
  EXPECT_EQ(FailureOf(KeyScript(keyboard_).Open(Script("F1\n" + std::string(1 << 20, 'x')))),
            "PC_KEYS: line 2: too long");
  EXPECT_EQ(FailureOf(script.Status()), "PC_KEYS: line 3: unknown key 'F13'");
  EXPECT_FALSE(keyboard_.Ready());
  const auto missing = KeyScript(keyboard_).Open(folder_ / "none.txt");
  ASSERT_FALSE(missing);
  // rfind from position 0 finds the text only at the very start. The rest of the message is left
  // open, as it may hold the temporary folder's path.
  EXPECT_EQ(missing.error().message.rfind("PC_KEYS: cannot open ", 0), 0u)
      << missing.error().message;
}

// Stopping must end the thread wherever it waits: in a long wait, at a full buffer, on a pipe
// nobody writes to.
TEST_F(KeyScriptPlayTest, StopsWhereverItWaits) {
  struct Source {
    // Called inside the loop, just before the script is opened: both files have the same path, so
    // making them beforehand would leave only the second text.
    std::function<std::string()> make;
    // How many keys are in the buffer when the script can go no further: F1 alone before the
    // hour's wait, a full buffer for the 26 letters, none for the silent pipe.
    std::size_t keysBeforeTheWait;
  };
  const std::vector<Source> sources = {
      {[&] { return Script("F1 wait 3600s F2"); }, 1},
      {[&] { return Script("\"abcdefghijklmnopqrstuvwxyz\""); }, KeyboardBuffer::kCapacity},
      {[&] { return Pipe(); }, 0},
  };
  for (const Source& source : sources) {
    KeyboardBuffer keyboard;
    KeyScript script(keyboard);
    const std::string path = source.make();
    ASSERT_EQ(FailureOf(script.Open(path)), std::nullopt);
    script.Start();
    // Lets the script reach the place where it waits, so that Stop meets it there and not on the
    // way.
    EXPECT_TRUE(Eventually([&] { return keyboard.Count() == source.keysBeforeTheWait; }));
    script.Stop();
    // The same count as before shows that stopping neither plays the remaining keys nor takes any
    // back.
    EXPECT_EQ(keyboard.Count(), source.keysBeforeTheWait) << path;
    EXPECT_FALSE(script.Finished()) << path;
    script.Stop();  // a second time is harmless
    std::remove(path.c_str());
  }
}

// Programs on a headless machine.
std::vector<KeyStroke> keysRead;
void ReadsTwentyFourKeys(platform::Platform& pc) {
  keysRead.clear();
  // Two extended keys, twenty characters, then Esc and Up make 24. With fewer the loop would go on
  // waiting for a key.
  while (keysRead.size() < 24) {
    const char character = pc.console.ReadKey();
    // A character of 0 announces an extended key, whose scan code is the next read. For other keys
    // the program sees no scan code, so 0 is recorded.
    const char scan = character == 0 ? pc.console.ReadKey() : '\0';
    keysRead.push_back({static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)});
  }
}

bool programRan = false;
void NotesItRan(platform::Platform&) {
  programRan = true;
}

void PollsUntilTheMachineEndsIt(platform::Platform& pc) {
  // Never returns by itself, so a test that gets past Run shows that the machine ended the
  // program.
  for (;;) {
    if (pc.console.KeyReady()) pc.console.ReadKey();
  }
}

MachineConfig HeadlessWithKeys(const std::string& path) {
  MachineConfig config;
  config.manualClockStart = 0;
  config.keyScriptPath = path;
  return config;
}

TEST_F(KeyScriptPlayTest, TheMachinesProgramReadsTheScriptsKeysInOrder) {
  Machine machine(HeadlessWithKeys(Script("F1 Alt-S \"0123456789abcdefghij\"\nwait 1ms Esc Up\n")));
  EXPECT_EQ(machine.Run(ReadsTwentyFourKeys), 0);
  // The program sees an extended key as 0 and then its scan code.
  std::vector<KeyStroke> expected = {{0, 0x3B}, {0, 0x1F}};
  for (char c : std::string("0123456789abcdefghij"))
    expected.push_back({static_cast<std::uint8_t>(c), 0});
  // Esc has a character, so it takes a single read and its scan code is never seen; Up below
  // arrives as 0 and then 48h.
  expected.push_back({0x1B, 0});
  expected.push_back({0, 0x48});
  EXPECT_EQ(Pairs(keysRead), Pairs(expected));
}

TEST_F(KeyScriptPlayTest, TheMachineRefusesABadScriptBeforeTheProgramRuns) {
  // The empty second line is counted, which makes the bad key's line the third.
  Machine machine(HeadlessWithKeys(Script("F1\n\nCtrl-F13\n")));
  // The flag is global and outlives a test, so it is cleared before the run.
  programRan = false;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(machine.Run(NotesItRan), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "lumbrack: PC_KEYS: line 3: unknown key 'Ctrl-F13'\n");
  EXPECT_FALSE(programRan);
}

TEST_F(KeyScriptPlayTest, ABadLineInAPipeEndsTheMachinesProgram) {
  const std::string path = Pipe();
  Machine machine(HeadlessWithKeys(path));
  // Opening the pipe for writing waits for a reader, which appears only when the machine opens the
  // script. Done on this thread before Run, it would block for good.
  std::thread writer([&] {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = write(fd, "F1\nF99\n", 7);
    close(fd);
  });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(machine.Run(PollsUntilTheMachineEndsIt), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "lumbrack: PC_KEYS: line 2: unknown key 'F99'\n");
  // Joined before the path and the thread object go away; destroying a thread that is still
  // joinable ends the whole program.
  writer.join();
}

}  // namespace
}  // namespace pc
