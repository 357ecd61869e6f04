// The terminal front end on a real pseudo-terminal, with libvterm as the sysop's terminal: what
// video memory holds must appear on it, and the keys typed into it must reach the BIOS buffer.
#include "pc/terminal/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/failure_of.h"

namespace pc {
namespace {

using namespace std::chrono_literals;
using testing_support::FailureOf;

// Generous: only a run that never gets there fails.
constexpr auto kPatience = 30s;

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A pseudo-terminal whose master side feeds libvterm, the terminal the sysop would look at.
class PtyTerminal {
 public:
  struct Cell {
    char32_t character = 0;
    int foreground = -1;  // palette index, -1 for the terminal's default
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
  };

  PtyTerminal(int rows, int columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<PtyTerminal*>(user)->cursorVisible_ = value->boolean != 0;
      }
      return 1;
    };
    callbacks.bell = [](void* user) {
      ++static_cast<PtyTerminal*>(user)->bells_;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    Resize(rows, columns);
  }

  ~PtyTerminal() {
    StopReading();
    vterm_free(vt_);
    close(slave_);
    close(master_);
  }

  int Slave() const { return slave_; }

  // The window changes size, as a terminal emulator's does when the sysop drags it.
  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
    std::lock_guard lock(mutex_);
    vterm_set_size(vt_, rows, columns);
  }

  void StartReading() {
    reading_ = true;
    reader_ = std::thread([this] {
      while (reading_) ReadSome(10);
    });
  }
  void StopReading() {
    reading_ = false;
    if (reader_.joinable()) reader_.join();
  }
  // Takes what the master has within `milliseconds`; the number of bytes.
  std::size_t ReadSome(int milliseconds) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0) return 0;
    char bytes[4096];
    const ssize_t n = read(master_, bytes, sizeof bytes);
    if (n <= 0) return 0;
    std::lock_guard lock(mutex_);
    received_.append(bytes, static_cast<std::size_t>(n));
    vterm_input_write(vt_, bytes, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  Cell At(int row, int column) {
    std::lock_guard lock(mutex_);
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    Cell result;
    result.character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
      result.foreground = cell.fg.indexed.idx;
    }
    if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
      result.background = cell.bg.indexed.idx;
    }
    result.bold = cell.attrs.bold != 0;
    result.blink = cell.attrs.blink != 0;
    result.underline = cell.attrs.underline != 0;
    result.reverse = cell.attrs.reverse != 0;
    return result;
  }

  // The visible rows as plain ASCII text, joined by blanks (for the word-wrapped note).
  std::string Text(int rows, int columns) {
    std::string text;
    for (int row = 0; row < rows; ++row) {
      std::string line;
      for (int column = 0; column < columns; ++column) {
        const char32_t c = At(row, column).character;
        line += c < 0x80 ? static_cast<char>(c) : '?';
      }
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) text += (text.empty() ? "" : " ") + line;
    }
    return text;
  }

  bool CursorAt(int row, int column) {
    std::lock_guard lock(mutex_);
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return cursorVisible_ && position.row == row && position.col == column;
  }
  bool CursorVisible() {
    std::lock_guard lock(mutex_);
    return cursorVisible_;
  }
  int Bells() {
    std::lock_guard lock(mutex_);
    return bells_;
  }
  std::string Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::mutex mutex_;  // the reader thread feeds the terminal while the test looks at it
  std::string received_;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::atomic<bool> reading_{false};
  std::thread reader_;
};

std::string Describe(const PtyTerminal::Cell& cell) {
  return "U+" + std::to_string(static_cast<unsigned>(cell.character)) + " colour " +
         std::to_string(cell.foreground) + " on " + std::to_string(cell.background) +
         (cell.bold ? " bold" : "") + (cell.blink ? " blink" : "");
}

termios SettingsOf(int fd) {
  termios settings{};
  tcgetattr(fd, &settings);
  return settings;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

constexpr std::uint32_t kColourPage = 0xB8000;
constexpr std::uint32_t kMonochromePage = 0xB0000;

void PutCell(VideoMemory& memory, std::uint32_t page, int row, int column, std::uint8_t character,
             std::uint8_t attribute) {
  const std::uint32_t cell = page + static_cast<std::uint32_t>(row * 80 + column) * 2;
  memory.Write(cell, character);
  memory.Write(cell + 1, attribute);
}

class TerminalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TERM", "xterm-256color", 1); }

  VideoMemory memory;
  VideoState state;
  KeyboardBuffer keyboard;
};

TEST_F(TerminalDisplayTest, ShowsVideoMemoryInColourWithTheCursorWhereTheBiosPutIt) {
  PtyTerminal terminal(25, 80);
  terminal.StartReading();
  PutCell(memory, kColourPage, 0, 0, 'A', 0x1E);      // yellow on blue
  PutCell(memory, kColourPage, 2, 5, 0xC9, 0x4F);     // ╔ white on red
  PutCell(memory, kColourPage, 3, 0, 0x01, 0x8A);     // ☺ bright green, blinking
  PutCell(memory, kColourPage, 4, 1, 'c', 0x63);      // cyan on brown
  PutCell(memory, kColourPage, 24, 79, 0xFE, 0x07);   // ■ in the last cell
  PutCell(memory, kMonochromePage, 1, 0, 'M', 0x07);  // not the page on show
  state.cursorRow = 10;
  state.cursorColumn = 20;

  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);

  auto shows = [&](int row, int column, char32_t c, int foreground, int background) {
    const PtyTerminal::Cell cell = terminal.At(row, column);
    return cell.character == c && cell.foreground == foreground && cell.background == background;
  };
  // Curses colour numbers: the PC's blue 1 is 4, red 4 is 1, brown 6 is 3; bright ones add 8.
  EXPECT_TRUE(Eventually([&] { return shows(0, 0, U'A', 11, 4); })) << Describe(terminal.At(0, 0));
  EXPECT_TRUE(Eventually([&] { return shows(2, 5, U'\u2554', 15, 1); }))
      << Describe(terminal.At(2, 5));
  EXPECT_TRUE(Eventually([&] { return shows(3, 0, U'\u263A', 10, 0) && terminal.At(3, 0).blink; }))
      << Describe(terminal.At(3, 0));
  EXPECT_TRUE(Eventually([&] { return shows(4, 1, U'c', 6, 3); })) << Describe(terminal.At(4, 1));
  EXPECT_TRUE(Eventually([&] { return shows(24, 79, U'\u25A0', 7, 0); }))
      << Describe(terminal.At(24, 79));
  EXPECT_TRUE(Eventually([&] { return shows(1, 0, U' ', 7, 0); })) << Describe(terminal.At(1, 0));
  EXPECT_TRUE(Eventually([&] { return terminal.CursorAt(10, 20); }));

  // Later writes and cursor moves follow.
  PutCell(memory, kColourPage, 0, 0, 'B', 0x1E);
  state.cursorRow = 24;
  state.cursorColumn = 0;
  EXPECT_TRUE(Eventually([&] { return shows(0, 0, U'B', 11, 4); })) << Describe(terminal.At(0, 0));
  EXPECT_TRUE(Eventually([&] { return terminal.CursorAt(24, 0); }));
  state.cursorStart = 0x20;  // hidden
  EXPECT_TRUE(Eventually([&] { return !terminal.CursorVisible(); }));

  display.Beep();
  EXPECT_TRUE(Eventually([&] { return terminal.Bells() == 1; }));
  display.Stop();
}

// A terminal of 8 colours and 64 pairs: bright colours become bold, and every pair is taken.
TEST_F(TerminalDisplayTest, ShowsBrightColoursAsBoldOnAnEightColourTerminal) {
  setenv("TERM", "xterm", 1);
  PtyTerminal terminal(25, 80);
  terminal.StartReading();
  PutCell(memory, kColourPage, 0, 0, 'A', 0x1E);  // yellow on blue
  PutCell(memory, kColourPage, 0, 1, 'b', 0x61);  // blue on brown
  PutCell(memory, kColourPage, 0, 2, 'w', 0x70);  // black on light grey
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);
  EXPECT_TRUE(Eventually([&] {
    const PtyTerminal::Cell a = terminal.At(0, 0);
    const PtyTerminal::Cell b = terminal.At(0, 1);
    const PtyTerminal::Cell w = terminal.At(0, 2);
    return a.character == U'A' && a.foreground == 3 && a.background == 4 && a.bold &&
           b.character == U'b' && b.foreground == 4 && b.background == 3 && !b.bold &&
           w.character == U'w' && w.foreground == 0 && w.background == 7;
  }));
  display.Stop();
}

TEST_F(TerminalDisplayTest, ShowsTheMonochromeAttributesOnTheMonochromeAdapter) {
  PtyTerminal terminal(25, 80);
  terminal.StartReading();
  state.adapter = VideoAdapter::kMda;
  PutCell(memory, kMonochromePage, 0, 0, 'u', 0x01);  // underlined
  PutCell(memory, kMonochromePage, 0, 1, 'r', 0x70);  // reverse
  PutCell(memory, kMonochromePage, 0, 2, 'b', 0x0F);  // bright
  PutCell(memory, kMonochromePage, 0, 3, 'i', 0x00);  // invisible
  PutCell(memory, kColourPage, 0, 4, 'C', 0x07);      // not the page on show

  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);
  EXPECT_TRUE(Eventually([&] {
    return terminal.At(0, 0).character == U'u' && terminal.At(0, 0).underline &&
           terminal.At(0, 1).character == U'r' && terminal.At(0, 1).reverse &&
           terminal.At(0, 2).character == U'b' && terminal.At(0, 2).bold &&
           terminal.At(0, 3).character == U' ' && terminal.At(0, 4).character == U' ';
  }));
  display.Stop();
}

// The same keys whichever description the terminal goes by; tmux sends xterm's sequences for
// modified keys also where its description does not list them (screen-256color).
class TerminalKeysTest : public TerminalDisplayTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalKeysTest, PutsTypedKeysIntoTheKeyboardBuffer) {
  setenv("TERM", GetParam(), 1);
  PtyTerminal terminal(25, 80);
  terminal.StartReading();
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);

  struct Typed {
    const char* name;
    std::string_view bytes;
    KeyStroke stroke;
  };
  const Typed keys[] = {
      {"a", "a", {'a', 0x1E}},
      {"F1", "\x1bOP", {0, 0x3B}},
      {"Shift-F1", "\x1b[1;2P", {0, 0x54}},
      {"Ctrl-F2", "\x1b[1;5Q", {0, 0x5F}},
      {"Alt-F10", "\x1b[21;3~", {0, 0x71}},
      {"Alt-Q", "\x1bq", {0, 0x10}},
      {"Alt-X", "\x1bx", {0, 0x2D}},
      {"Up", "\x1bOA", {0, 0x48}},
      {"PgDn", "\x1b[6~", {0, 0x51}},
      {"Home as tmux sends it", "\x1b[1~", {0, 0x47}},
      {"End as tmux sends it", "\x1b[4~", {0, 0x4F}},
      {"Ctrl-Left", "\x1b[1;5D", {0, 0x73}},
      {"Alt-Down", "\x1b[1;3B", {0, 0xA0}},
      {"Shift-F10", "\x1b[21;2~", {0, 0x5D}},
      {"Esc", "\x1b", {0x1B, 0x01}},
      {"Ctrl-C", "\x03", {0x03, 0x2E}},
      {"Enter", "\r", {0x0D, 0x1C}},
      {"Backspace", "\x7f", {0x08, 0x0E}},
      {"e acute", "\xC3\xA9", {0x82, 0}},
  };
  for (const Typed& key : keys) {
    SCOPED_TRACE(key.name);
    terminal.Type(key.bytes);
    std::optional<KeyStroke> got;
    ASSERT_TRUE(Eventually([&] { return (got = keyboard.Pop()).has_value(); }));
    EXPECT_EQ(got->character, key.stroke.character);
    EXPECT_EQ(got->scanCode, key.stroke.scanCode);
    EXPECT_FALSE(keyboard.Ready()) << "one key gave more than one pair";
  }
  display.Stop();
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TerminalKeysTest,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color"),
                         [](const ::testing::TestParamInfo<const char*>& description) {
                           std::string name = description.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Each row of the screen says which it is ("r07"), so a test reads off which rows are in view.
void LabelRows(VideoMemory& memory, int rows) {
  for (int row = 0; row < rows; ++row) {
    PutCell(memory, kColourPage, row, 0, 'r', 0x07);
    PutCell(memory, kColourPage, row, 1, static_cast<std::uint8_t>('0' + row / 10), 0x07);
    PutCell(memory, kColourPage, row, 2, static_cast<std::uint8_t>('0' + row % 10), 0x07);
  }
}

std::string Label(int row) {
  return "r" + std::to_string(row / 10) + std::to_string(row % 10);
}

// Whether terminal rows from `first` on show the screen rows listed.
bool ShowsRows(PtyTerminal& terminal, int first, const std::vector<int>& screenRows) {
  for (std::size_t i = 0; i < screenRows.size(); ++i) {
    const int row = first + static_cast<int>(i);
    std::string text;
    for (int column = 0; column < 3; ++column) {
      text += static_cast<char>(terminal.At(row, column).character);
    }
    if (text != Label(screenRows[i])) return false;
  }
  return true;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> rows;
  for (int row = from; row <= to; ++row) rows.push_back(row);
  return rows;
}

// 80x24: the screen from the top while the cursor is there; once the cursor is on the last row,
// the rows under the status bar move up one and the bar's two rows stay on top.
TEST_F(TerminalDisplayTest, ShowsWhatFitsOnASmallerTerminalAroundTheCursor) {
  PtyTerminal terminal(24, 80);
  terminal.StartReading();
  LabelRows(memory, 25);
  state.windowTop = 2;
  state.cursorRow = 10;
  state.cursorColumn = 5;
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);
  EXPECT_TRUE(Eventually([&] { return ShowsRows(terminal, 0, Range(0, 23)); }))
      << terminal.Text(24, 80);
  EXPECT_TRUE(Eventually([&] { return terminal.CursorAt(10, 5); }));

  state.cursorRow = 24;
  EXPECT_TRUE(Eventually([&] {
    return ShowsRows(terminal, 0, {0, 1}) && ShowsRows(terminal, 2, Range(3, 24));
  })) << terminal.Text(24, 80);
  EXPECT_TRUE(Eventually([&] { return terminal.CursorAt(23, 5); }));
  EXPECT_EQ(terminal.Text(24, 80).find("enlarge"), std::string::npos) << "no note at 80x24";

  // Back up the screen: the view follows only as far as the cursor needs.
  state.cursorRow = 12;
  std::this_thread::sleep_for(50ms);  // a few frames; a slow run only makes this weaker
  EXPECT_TRUE(ShowsRows(terminal, 2, Range(3, 24))) << terminal.Text(24, 80);
  state.cursorRow = 2;
  EXPECT_TRUE(Eventually([&] { return ShowsRows(terminal, 0, Range(0, 23)); }))
      << terminal.Text(24, 80);
  display.Stop();
}

// Below 12 rows or 40 columns, the last row says so; resizes follow, and a larger terminal shows
// the screen at its top left.
TEST_F(TerminalDisplayTest, ShowsANoteOnlyOnAVerySmallTerminalAndFollowsResizes) {
  PtyTerminal terminal(10, 60);
  terminal.StartReading();
  LabelRows(memory, 25);
  PutCell(memory, kColourPage, 3, 75, 'E', 0x07);  // near the right edge
  state.windowTop = 2;
  state.cursorRow = 3;
  state.cursorColumn = 79;
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);
  auto noteRow = [&](int rows, int columns) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      const char32_t c = terminal.At(rows - 1, column).character;
      text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_TRUE(Eventually([&] {
    return noteRow(10, 60) == "Screen 80x25, terminal 60x10: enlarge it" &&
           terminal.At(9, 0).reverse;
  })) << terminal.Text(10, 60);
  // The columns follow the cursor to the right edge: columns 20 to 79 are in view.
  EXPECT_TRUE(Eventually([&] { return terminal.At(3, 55).character == U'E'; }))
      << terminal.Text(10, 60);
  EXPECT_TRUE(Eventually([&] { return terminal.CursorAt(3, 59); }));

  // The pty is not this process's controlling terminal, so the kernel tells nobody of the new
  // size; the signal it would send is sent by hand.
  terminal.Resize(30, 100);
  raise(SIGWINCH);
  EXPECT_TRUE(Eventually([&] {
    return ShowsRows(terminal, 0, Range(0, 24)) && terminal.At(3, 75).character == U'E' &&
           terminal.Text(30, 100).find("enlarge") == std::string::npos;
  })) << terminal.Text(30, 100);
  EXPECT_TRUE(Eventually([&] { return terminal.CursorAt(3, 79); }));
  display.Stop();
}

// Keys typed or pasted faster than the program takes them wait in the front end, in order, and
// go into the BIOS buffer as it empties.
TEST_F(TerminalDisplayTest, KeysTypedFasterThanTheBufferTakesThemWaitInOrder) {
  PtyTerminal terminal(25, 80);
  terminal.StartReading();
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);
  std::string typed;
  for (int i = 0; i < 240; ++i) typed += static_cast<char>('a' + i % 26);
  terminal.Type(typed);
  ASSERT_TRUE(Eventually([&] { return keyboard.Count() == KeyboardBuffer::kCapacity; }));

  std::string got;
  ASSERT_TRUE(Eventually([&] {
    while (const std::optional<KeyStroke> key = keyboard.Pop())
      got += static_cast<char>(key->character);
    return got.size() >= typed.size();
  })) << got;
  EXPECT_EQ(got, typed);
  EXPECT_EQ(terminal.Bells(), 0);
  display.Stop();
}

// The front end holds a few thousand keys; one past them is lost with a beep, as the PC loses
// one past its buffer.
TEST_F(TerminalDisplayTest, KeysPastWhatTheFrontEndHoldsAreLostWithABeep) {
  PtyTerminal terminal(25, 80);
  terminal.StartReading();
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);
  constexpr std::size_t kHeld = WaitingKeys::kMost + KeyboardBuffer::kCapacity;
  constexpr std::size_t kLost = 3;
  std::string typed;
  for (std::size_t i = 0; i < kHeld + kLost; ++i) typed += static_cast<char>('a' + i % 26);
  // In pieces: the pty takes only so much at once.
  for (std::size_t at = 0; at < typed.size(); at += 512) terminal.Type(typed.substr(at, 512));
  EXPECT_TRUE(Eventually([&] { return terminal.Bells() == static_cast<int>(kLost); }))
      << terminal.Bells();

  std::string got;
  ASSERT_TRUE(Eventually([&] {
    while (const std::optional<KeyStroke> key = keyboard.Pop())
      got += static_cast<char>(key->character);
    return got.size() >= kHeld;
  }));
  EXPECT_EQ(got, typed.substr(0, kHeld));
  std::this_thread::sleep_for(50ms);  // nothing more comes; a slow run only makes this weaker
  EXPECT_FALSE(keyboard.Ready());
  display.Stop();
}

// The machine's other threads block in reads (a line to the caller); a resize of the sysop's
// window must not make them fail.
TEST_F(TerminalDisplayTest, AWindowSizeChangeDoesNotFailReadsElsewhere) {
  PtyTerminal terminal(25, 80);
  terminal.StartReading();
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::atomic<bool> reading{false};
  ssize_t result = 0;
  std::thread reader([&] {
    char byte;
    reading = true;
    result = read(pipeFds[0], &byte, 1);
  });
  ASSERT_TRUE(Eventually([&] { return reading.load(); }));
  // Time for the read to block and for the signal to land in it; a slow run only makes the test
  // weaker, never wrong.
  std::this_thread::sleep_for(20ms);
  pthread_kill(reader.native_handle(), SIGWINCH);
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  reader.join();
  EXPECT_EQ(result, 1);
  close(pipeFds[0]);
  close(pipeFds[1]);
  display.Stop();
}

// A terminal nobody reads (a BBS that keeps the door's terminal and never looks at it) fills
// up; the display goes on taking keys, lets the screen fall behind, shows the latest screen
// once the terminal drains, and ends without waiting for it.
TEST_F(TerminalDisplayTest, ATerminalNobodyReadsNeverHoldsTheDisplayUp) {
  PtyTerminal terminal(25, 80);
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);
  // Whole screens of changing colours until the terminal takes no more.
  const auto fill = [&] {
    const auto full = [&] {
      pollfd room{terminal.Slave(), POLLOUT, 0};
      return poll(&room, 1, 0) == 0;
    };
    for (int round = 0; !full(); ++round) {
      if (round == 10000) return false;
      for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
          PutCell(memory, kColourPage, row, column, static_cast<std::uint8_t>('A' + round % 26),
                  static_cast<std::uint8_t>(1 + (round + row + column) % 15));
        }
      }
      std::this_thread::sleep_for(20ms);  // a frame's time: each round may be drawn
    }
    return true;
  };
  ASSERT_TRUE(fill()) << "the terminal never filled";
  terminal.Type("k");
  EXPECT_TRUE(Eventually([&] { return keyboard.Ready(); })) << "keys are still read";
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) PutCell(memory, kColourPage, row, column, ' ', 7);
  }
  PutCell(memory, kColourPage, 12, 40, 'L', 0x1E);

  terminal.StartReading();
  EXPECT_TRUE(Eventually([&] {
    return terminal.At(12, 40).character == U'L' && terminal.At(0, 0).character == U' ';
  })) << terminal.Text(25, 80);
  terminal.StopReading();

  // Full again, and then the end: it does not wait for the terminal.
  ASSERT_TRUE(fill()) << "the terminal never filled";
  display.Stop();
}

TEST_F(TerminalDisplayTest, StopGivesTheTerminalBackAsItWasFound) {
  PtyTerminal terminal(25, 80);
  terminal.StartReading();
  const termios before = SettingsOf(terminal.Slave());
  TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  ASSERT_EQ(FailureOf(display.Start()), std::nullopt);
  EXPECT_TRUE(Eventually([&] { return !SameSettings(SettingsOf(terminal.Slave()), before); }));

  PutCell(memory, kColourPage, 5, 5, 'Z', 0x07);
  display.Stop();
  display.Stop();
  EXPECT_TRUE(SameSettings(SettingsOf(terminal.Slave()), before));
  // The final screen was drawn before the alternate screen was left, xterm's Alt key mode was
  // put back, and the screen was then left behind in the terminal's own screen, as on a PC.
  EXPECT_TRUE(Eventually([&] {
    const std::string received = terminal.Received();
    const std::size_t z = received.find('Z');
    const std::size_t left = received.find("\x1b[?1049l", z);
    return z != std::string::npos && left != std::string::npos &&
           received.find("\x1b[?1036r", z) != std::string::npos &&
           received.find('Z', left) != std::string::npos;
  }));
}

TEST_F(TerminalDisplayTest, ACrashGivesTheTerminalBack) {
  PtyTerminal terminal(25, 80);
  const termios before = SettingsOf(terminal.Slave());
  // No thread of the test runs yet, so the child may start threads of its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalDisplay display(memory, state, keyboard, terminal.Slave(), terminal.Slave());
    if (!display.Start()) _exit(1);
    std::abort();
  }
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    terminal.ReadSome(10);
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child did not end";
  }
  while (terminal.ReadSome(50) > 0) {
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_TRUE(SameSettings(SettingsOf(terminal.Slave()), before));
  EXPECT_NE(terminal.Received().find("\x1b[?1049l"), std::string::npos);
}

TEST_F(TerminalDisplayTest, StartExplainsAnUnusableTerminal) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  TerminalDisplay notATerminal(memory, state, keyboard, pipeFds[0], pipeFds[1]);
  const auto notStarted = notATerminal.Start();
  ASSERT_FALSE(notStarted);
  EXPECT_NE(notStarted.error().message.find("not a terminal"), std::string::npos);
  notATerminal.Stop();
  close(pipeFds[0]);
  close(pipeFds[1]);

  PtyTerminal terminal(25, 80);
  const termios before = SettingsOf(terminal.Slave());
  setenv("TERM", "no-such-terminal-type", 1);
  TerminalDisplay unknown(memory, state, keyboard, terminal.Slave(), terminal.Slave());
  const auto unknownStarted = unknown.Start();
  ASSERT_FALSE(unknownStarted);
  EXPECT_NE(unknownStarted.error().message.find("no-such-terminal-type"), std::string::npos);
  unknown.Stop();
  EXPECT_TRUE(SameSettings(SettingsOf(terminal.Slave()), before));
}

}  // namespace
}  // namespace pc
