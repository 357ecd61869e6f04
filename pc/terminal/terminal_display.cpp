#include "pc/terminal/terminal_display.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string_view>
#include <vector>

#include "pc/charset/cp437.h"
#include "pc/hardware/screen_text.h"
#include "pc/host/signals_blocked.h"
#include "pc/terminal/key_translation.h"
#include "pc/terminal/screen_view.h"
#include "pc/terminal/terminal_crash_guard.h"
#include "pc/terminal/terminal_output.h"

// Last, and without its function-like macros, so it cannot clash with the standard headers.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#if defined(__SANITIZE_ADDRESS__)
// ncurses keeps a little memory to the end of the process on purpose: the pre-screen of a
// newterm that found no terminal description, and its index of colour pairs (a tsearch tree).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:new_prescr\nleak:tsearch\n";
}
#endif

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::milliseconds(16);  // at most about 60 redraws a second
constexpr int kKeyWaitMilliseconds = 16;        // how long one turn of the thread waits for a key
constexpr int kWaitingKeyWaitMilliseconds = 2;  // the same while keys wait for room in the buffer
constexpr int kKeysPerTurn = 64;                // so a flood of input cannot hold off the redraw
constexpr int kEscapeDelayMilliseconds = 25;    // a lone ESC is a key once this has passed
constexpr wint_t kEscape = 0x1B;
// xterm's private mode 1036, "meta sends escape": save and set it, restore it.
constexpr const char* kSaveAndSetMetaSendsEscape = "\x1b[?1036s\x1b[?1036h";
constexpr const char* kRestoreMetaSendsEscape = "\x1b[?1036r";
constexpr std::int32_t kFirstAddedKeyCode = 0x2000;  // clear of the codes ncurses hands out

// ncurses writes into a pipe that the display thread empties towards the terminal, never
// blocking on it. A redraw must fit in the pipe at once: the pipe is made large enough for a
// whole screen of 25 rows changing at once, and a redraw holds no more cells than fit in half
// of what the host gave it, at their costliest (a cursor move, a colour change and a glyph:
// less than this).
constexpr int kWantedPipeBytes = 256 * 1024;
constexpr std::size_t kMostBytesPerCell = 48;
// How long the end waits for a terminal that takes nothing, at each of its steps; one that took
// nothing in that time is not waited for again.
constexpr auto kEndPatience = std::chrono::milliseconds(500);

// Text attribute byte of a cell.
constexpr std::uint8_t kForegroundMask = 0x0F;
constexpr std::uint8_t kColourMask = 0x07;
constexpr std::uint8_t kIntensityBit = 0x08;
constexpr int kBackgroundShift = 4;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr int kBackgrounds = 8;
constexpr int kLightGrey = 7;

// Cursor shape: start and end scan lines, bit 5 of the start line hides the cursor.
constexpr std::uint8_t kScanLineMask = 0x1F;
constexpr int kMonochromeCellLines = 14;
constexpr int kColourCellLines = 8;

// curs_set arguments.
constexpr int kCursorHidden = 0;
constexpr int kCursorUnderline = 1;
constexpr int kCursorBlock = 2;

// The signals ncurses takes for itself when it finds them at their defaults. The machine has its
// own rules for ending (the exit chain), so these go back to what they were.
constexpr int kSignalsKeptFromNcurses[] = {SIGINT, SIGTERM, SIGTSTP};

// The PC numbers colours blue-green-red from bit 0 up, curses red-green-blue.
short CursesColour(int pcColour) {
  const int low = pcColour & kColourMask;
  const int swapped = ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
  return static_cast<short>(swapped | (pcColour & kIntensityBit));
}

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

std::string CapabilityText(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

struct CursorState {
  int row = -1;
  int column = -1;
  int mode = -1;  // curs_set argument

  bool operator==(const CursorState&) const = default;
};

}  // namespace

// Everything that touches ncurses. Only the display thread uses it once Start has returned.
struct TerminalDisplay::Terminal {
  SCREEN* screen = nullptr;
  FILE* output = nullptr;  // ncurses's: the pipe's writing end, once the screen is set up
  FILE* input = nullptr;
  termios saved{};       // the terminal as it was found
  int fromNcurses = -1;  // the pipe's reading end
  std::unique_ptr<TerminalOutput> out;
  std::size_t mostCellsPerDraw = 0;
  bool cellsLeft = false;            // the last draw stopped at its budget: the next one goes on
  struct sigaction resizeSignal {};  // SIGWINCH as it was found

  int colours = 0;     // 16 (bright colours of their own), 8 (bright is bold) or 0 (no colour)
  int pairOffset = 0;  // 1 where pair 0 is left alone, 0 where it had to be used for grey/black

  std::vector<int> shown;   // each cell of the view as shown: character | attribute << 8, or -1
  ScreenView view;          // the part of the screen on show
  bool resized = true;      // the next draw starts from a blank terminal
  WaitingKeys waitingKeys;  // typed, not yet taken into the BIOS buffer
  std::map<std::int32_t, std::string> addedKeyNames;  // see AddMissingKeySequences
  bool altSendsEscape = false;                        // xterm's "meta sends escape" was switched on

  std::uint64_t drawnGeneration = 0;
  CursorState drawnCursor;  // the cursor the screen had when it was last drawn
  int cursorMode = -1;      // the curs_set argument in force
  Clock::time_point lastDraw{};

  ~Terminal() {
    if (screen != nullptr) delscreen(screen);
    if (output != nullptr) std::fclose(output);
    if (input != nullptr) std::fclose(input);
    if (fromNcurses >= 0) close(fromNcurses);
  }

  // What ncurses wrote, on its way to the terminal.
  void TakeFromNcurses() {
    char chunk[16384];
    for (;;) {
      const ssize_t got = read(fromNcurses, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      out->Add(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
  }

  // ncurses cannot ask a pipe the window's size: the terminal is asked, and told on a change.
  void FollowTheWindowSize(int terminalFd) {
    winsize size{};
    if (ioctl(terminalFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row == LINES && size.ws_col == COLS) return;
    resizeterm(size.ws_row, size.ws_col);
    resized = true;
  }

  short PairOf(int foreground, int background) const {
    return static_cast<short>(pairOffset + background * colours + (foreground ^ kLightGrey));
  }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    colours = COLORS >= 16 && COLOR_PAIRS >= 16 * kBackgrounds ? 16 : 8;
    if (COLOR_PAIRS < colours * kBackgrounds) {
      colours = 0;
      return;
    }
    // Pair 0 is the terminal's own default colours unless told otherwise.
    pairOffset = COLOR_PAIRS > colours * kBackgrounds ? 1 : 0;
    if (pairOffset == 0) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int background = 0; background < kBackgrounds; ++background) {
      for (int foreground = 0; foreground < colours; ++foreground) {
        const short pair = PairOf(foreground, background);
        if (pair != 0) init_pair(pair, CursesColour(foreground), CursesColour(background));
      }
    }
  }

  // Adds the known key sequences the terminal description lacks. Modified cursor keys get codes
  // of their own, far above the library's, remembered by name.
  void AddMissingKeySequences() {
    std::int32_t nextCode = kFirstAddedKeyCode;
    for (const KeySequence& sequence : KnownKeySequences()) {
      if (key_defined(sequence.bytes.c_str()) != 0) continue;
      if (sequence.name.empty()) {
        define_key(sequence.bytes.c_str(), sequence.keyCode);
      } else if (define_key(sequence.bytes.c_str(), nextCode) == OK) {
        addedKeyNames[nextCode++] = sequence.name;
      }
    }
  }

  // How a cell with `attribute` is shown; false for a cell the adapter shows blank whatever it
  // holds (a monochrome cell in black on black).
  bool Rendition(std::uint8_t attribute, bool monochrome, attr_t& attributes, short& pair) const {
    attributes = (attribute & kBlinkBit) != 0 ? A_BLINK : A_NORMAL;
    const int foreground = attribute & kForegroundMask;
    const int background = (attribute >> kBackgroundShift) & kColourMask;
    if (!monochrome && colours != 0) {
      if (colours == 16) {
        pair = PairOf(foreground, background);
      } else {
        pair = PairOf(foreground & kColourMask, background);
        if ((foreground & kIntensityBit) != 0) attributes |= A_BOLD;
      }
      return true;
    }
    // The monochrome adapter: underline, reverse, invisible and bright instead of colours.
    pair = colours != 0 ? PairOf(kLightGrey, 0) : 0;
    if ((foreground & kIntensityBit) != 0) attributes |= A_BOLD;
    const int ink = foreground & kColourMask;
    if (ink == 0 && background == 0) return false;
    if (ink == 0 && background == kLightGrey) {
      attributes |= A_REVERSE;
    } else if (ink == 1) {
      attributes |= A_UNDERLINE;
    }
    return true;
  }

  void DrawCell(int row, int column, int value, bool monochrome) {
    auto character = static_cast<std::uint8_t>(value & 0xFF);
    const auto attribute = static_cast<std::uint8_t>(value >> 8);
    attr_t attributes;
    short pair;
    if (!Rendition(attribute, monochrome, attributes, pair)) character = ' ';
    const wchar_t glyph[] = {static_cast<wchar_t>(Cp437ToUnicode(character)), L'\0'};
    cchar_t cell;
    setcchar(&cell, glyph, attributes, pair, nullptr);
    // The bottom right cell of a terminal of exactly this size reports an error although it is
    // drawn; nothing to do about it.
    mvwadd_wch(stdscr, row, column, &cell);
  }

  // One line at the bottom, for a terminal too small to show much of the screen.
  void ShowNote(int rows) {
    const std::string note = "Screen " + std::to_string(VideoState::kColumns) + "x" +
                             std::to_string(rows) + ", terminal " + std::to_string(COLS) + "x" +
                             std::to_string(LINES) + ": enlarge it";
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, LINES - 1, 0, note.c_str(), COLS);
    wattrset(stdscr, A_NORMAL);
  }

  void SetCursorMode(int mode) {
    if (mode == cursorMode) return;
    // A terminal without the requested shape keeps the one it has.
    if (curs_set(mode) == ERR && mode == kCursorBlock) curs_set(kCursorUnderline);
    cursorMode = mode;
  }

  static CursorState WantedCursor(const VideoState& state) {
    CursorState cursor;
    cursor.row = state.cursorRow.load();
    cursor.column = state.cursorColumn.load();
    const bool onScreen = cursor.row >= 0 && cursor.row < state.rows && cursor.column >= 0 &&
                          cursor.column < VideoState::kColumns;
    if (!state.CursorVisible() || !onScreen) {
      cursor.mode = kCursorHidden;
      return cursor;
    }
    const int start = state.cursorStart.load() & kScanLineMask;
    const int end = state.cursorEnd.load() & kScanLineMask;
    const int cellLines = state.Mode() == 7 ? kMonochromeCellLines : kColourCellLines;
    // Half a cell or more is a block, less the usual underline.
    cursor.mode = (end - start + 1) * 2 >= cellLines ? kCursorBlock : kCursorUnderline;
    return cursor;
  }

  void Draw(const VideoMemory& memory, const VideoState& state, bool final) {
    const Clock::time_point now = Clock::now();
    if (!final && now - lastDraw < kFrame) return;

    const int rows = state.rows;
    const CursorState cursor = WantedCursor(state);
    const ScreenView placed = PlaceView(view, LINES, COLS, rows, VideoState::kColumns,
                                        state.windowTop.load(), cursor.row, cursor.column);
    bool changed = false;
    if (resized || placed != view) {
      werase(stdscr);
      view = placed;
      shown.assign(static_cast<std::size_t>(view.rows) * view.columns, -1);
      if (view.note) ShowNote(rows);
      resized = false;
      changed = true;
    }
    // Taken before the cells are read: a write that lands during the copy shows up next turn.
    const std::uint64_t generation = memory.Generation();
    if (!changed && !cellsLeft && generation == drawnGeneration && cursor == drawnCursor) return;

    const bool monochrome = state.Mode() == 7;
    const std::uint32_t page = state.PageBase();
    std::size_t index = 0;
    std::size_t budget = mostCellsPerDraw;
    cellsLeft = false;
    for (int row = 0; row < view.rows && !cellsLeft; ++row) {
      const int screenRow = view.ScreenRow(row);
      std::uint32_t address =
          page +
          static_cast<std::uint32_t>(screenRow * VideoState::kColumns + view.firstColumn) * 2;
      for (int column = 0; column < view.columns; ++column, ++index, address += 2) {
        const int value = memory.Read(address) | memory.Read(address + 1) << 8;
        if (value == shown[index]) continue;
        if (budget == 0) {
          cellsLeft = true;
          break;
        }
        --budget;
        DrawCell(row, column, value, monochrome);
        shown[index] = value;
      }
    }
    // The cursor shows where it lies in the view; out of it, it is hidden.
    const int cursorRow = view.TerminalRow(cursor.row);
    const int cursorColumn = view.TerminalColumn(cursor.column);
    const bool inView = cursorRow >= 0 && cursorColumn >= 0;
    SetCursorMode(inView ? cursor.mode : kCursorHidden);
    if (inView && cursor.mode != kCursorHidden) wmove(stdscr, cursorRow, cursorColumn);
    drawnCursor = cursor;
    wrefresh(stdscr);
    if (!cellsLeft) drawnGeneration = generation;
    lastDraw = now;
  }

  void Deliver(const TerminalKey& key, KeyboardBuffer& keyboard) {
    std::optional<KeyStroke> stroke;
    if (key.kind == TerminalKey::Kind::kKeyCode && addedKeyNames.contains(key.code)) {
      stroke = TranslateNamedKey(addedKeyNames.at(key.code));
    } else if (key.kind == TerminalKey::Kind::kKeyCode && key.code > KEY_MAX) {
      if (const char* name = keyname(key.code)) stroke = TranslateNamedKey(name);
    } else {
      stroke = TranslateKey(key);
    }
    if (!stroke) return;
    // Past what the front end holds a key is lost with a beep, as the PC loses one past its
    // fifteen.
    if (waitingKeys.Full()) {
      beep();
      return;
    }
    waitingKeys.Add(*stroke);
    waitingKeys.FeedInto(keyboard);
  }

  static TerminalKey KeyOf(int result, wint_t value, bool alt) {
    TerminalKey key;
    key.kind = result == KEY_CODE_YES ? TerminalKey::Kind::kKeyCode : TerminalKey::Kind::kCharacter;
    key.code = static_cast<std::int32_t>(value);
    key.alt = alt;
    return key;
  }

  void ReadKeys(KeyboardBuffer& keyboard) {
    waitingKeys.FeedInto(keyboard);
    wtimeout(stdscr, waitingKeys.Empty() ? kKeyWaitMilliseconds : kWaitingKeyWaitMilliseconds);
    for (int i = 0; i < kKeysPerTurn; ++i) {
      wint_t value;
      const int result = wget_wch(stdscr, &value);
      wtimeout(stdscr, 0);
      if (result == ERR) return;
      if (result == KEY_CODE_YES && value == KEY_RESIZE) {
        resized = true;
        continue;
      }
      if (result != OK || value != kEscape) {
        Deliver(KeyOf(result, value, false), keyboard);
        continue;
      }
      // The terminal sends Alt with a key as ESC and the key at once; an ESC with nothing right
      // behind it is the Esc key. ncurses has already waited the escape delay for more.
      wint_t next;
      const int nextResult = wget_wch(stdscr, &next);
      if (nextResult == ERR) {
        Deliver(KeyOf(OK, kEscape, false), keyboard);
      } else if (nextResult == OK && next == kEscape) {
        Deliver(KeyOf(OK, kEscape, false), keyboard);
        unget_wch(static_cast<wchar_t>(kEscape));
      } else if (nextResult == KEY_CODE_YES && next == KEY_RESIZE) {
        Deliver(KeyOf(OK, kEscape, false), keyboard);
        resized = true;
      } else {
        Deliver(KeyOf(nextResult, next, true), keyboard);
      }
    }
  }
};

TerminalDisplay::TerminalDisplay(VideoMemory& memory, VideoState& state, KeyboardBuffer& keyboard,
                                 int inputFd, int outputFd)
    : memory_(memory), state_(state), keyboard_(keyboard), inputFd_(inputFd), outputFd_(outputFd) {}

TerminalDisplay::~TerminalDisplay() {
  Stop();
}

Result<void> TerminalDisplay::Start() {
  std::lock_guard lock(lifecycle_);
  if (terminal_) return {};
  if (!isatty(inputFd_) || !isatty(outputFd_)) {
    return Fail("the console is not a terminal (PC_CONSOLE=headless runs without one)");
  }
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return Fail("TERM is not set");

  auto terminal = std::make_unique<Terminal>();
  if (tcgetattr(inputFd_, &terminal->saved) != 0) {
    return Fail(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
  }
  // The screen shows the PC character set as Unicode, which needs a UTF-8 locale; an unset or
  // plain C locale gets the UTF-8 one.
  std::setlocale(LC_ALL, "");
  if (!IsUtf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");

  const int outputCopy = dup(outputFd_);
  const int inputCopy = dup(inputFd_);
  terminal->output = outputCopy >= 0 ? fdopen(outputCopy, "w") : nullptr;
  terminal->input = inputCopy >= 0 ? fdopen(inputCopy, "r") : nullptr;
  if (terminal->output == nullptr || terminal->input == nullptr) {
    if (terminal->output == nullptr && outputCopy >= 0) close(outputCopy);
    if (terminal->input == nullptr && inputCopy >= 0) close(inputCopy);
    return Fail(std::string("cannot open the terminal: ") + std::strerror(errno));
  }
  terminal->out = std::make_unique<TerminalOutput>(outputFd_);
  if (!terminal->out->Usable()) {
    return Fail(std::string("cannot open the terminal for writing: ") + std::strerror(errno));
  }
  int toTerminal[2];
  if (pipe2(toTerminal, O_CLOEXEC) != 0) {
    return Fail(std::string("cannot make a pipe for the screen: ") + std::strerror(errno));
  }
  terminal->fromNcurses = toTerminal[0];
  fcntl(toTerminal[0], F_SETFL, O_NONBLOCK);
  fcntl(toTerminal[1], F_SETPIPE_SZ, kWantedPipeBytes);
  const int pipeBytes = fcntl(toTerminal[1], F_GETPIPE_SZ);
  terminal->mostCellsPerDraw =
      static_cast<std::size_t>(std::max(pipeBytes, 4096)) / 2 / kMostBytesPerCell;

  // ncurses would take window size changes from SIGWINCH (also when it is ignored) and ask the
  // pipe it writes to for the size, which it cannot answer; the display thread asks the
  // terminal itself instead. A handler of the machine's own, which does nothing, keeps ncurses
  // off the signal, and with SA_RESTART the signal cannot break a read or write on another
  // thread (a line to the caller).
  sigaction(SIGWINCH, nullptr, &terminal->resizeSignal);
  if (terminal->resizeSignal.sa_handler == SIG_DFL ||
      terminal->resizeSignal.sa_handler == SIG_IGN) {
    struct sigaction noted {};
    noted.sa_handler = [](int) {};
    noted.sa_flags = SA_RESTART;
    sigemptyset(&noted.sa_mask);
    sigaction(SIGWINCH, &noted, nullptr);
  }
  struct sigaction previous[std::size(kSignalsKeptFromNcurses)];
  for (std::size_t i = 0; i < std::size(kSignalsKeptFromNcurses); ++i) {
    sigaction(kSignalsKeptFromNcurses[i], nullptr, &previous[i]);
  }
  std::fflush(stdout);
  terminal->screen = newterm(nullptr, terminal->output, terminal->input);
  for (std::size_t i = 0; i < std::size(kSignalsKeptFromNcurses); ++i) {
    sigaction(kSignalsKeptFromNcurses[i], &previous[i], nullptr);
  }
  if (terminal->screen == nullptr) {
    sigaction(SIGWINCH, &terminal->resizeSignal, nullptr);
    close(toTerminal[1]);
    return Fail(std::string("the terminal type \"") + type + "\" (TERM) is not known");
  }
  set_term(terminal->screen);
  raw();  // every Ctrl key is a key, as on the PC; nothing stops or interrupts the program
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscapeDelayMilliseconds);
  terminal->SetUpColours();
  terminal->AddMissingKeySequences();
  // The terminal is set up as ncurses wants it, its size known: from here on ncurses writes to
  // the pipe, in place of the terminal, under the same descriptor number.
  std::fflush(terminal->output);
  dup2(toTerminal[1], outputCopy);
  close(toTerminal[1]);
  // xterm sends Alt with a key as an 8-bit character unless told to send ESC and the key; the
  // setting it had is saved and put back at the end.
  terminal->altSendsEscape = std::string_view(type).starts_with("xterm");
  if (terminal->altSendsEscape) terminal->out->Add(kSaveAndSetMetaSendsEscape);
  terminal->out->Flush();

  const std::string reset = CapabilityText("sgr0") + CapabilityText("cnorm") +
                            CapabilityText("rmkx") + CapabilityText("rmcup") +
                            (terminal->altSendsEscape ? kRestoreMetaSendsEscape : "");
  ArmTerminalCrashGuard(inputFd_, outputFd_, terminal->saved, reset);

  terminal_ = std::move(terminal);
  stopping_ = false;
  const SignalsBlocked blocked;
  thread_ = std::thread(&TerminalDisplay::Run, this);
  return {};
}

void TerminalDisplay::Run() {
  Terminal& terminal = *terminal_;
  TerminalOutput& out = *terminal.out;
  while (!stopping_.load()) {
    terminal.ReadKeys(keyboard_);
    terminal.FollowTheWindowSize(outputFd_);
    // While the terminal has not taken the last screen, no new one is made: the screen falls
    // behind, and the next one drawn once it has drained is the latest. A beep then is late and
    // is let go.
    terminal.TakeFromNcurses();
    if (out.Flush()) {
      if (beepWanted_.exchange(false)) beep();
      terminal.Draw(memory_, state_, false);
      terminal.TakeFromNcurses();
      out.Flush();
    } else {
      beepWanted_ = false;
    }
  }
  // The last screen and the terminal's modes back, as far as the terminal takes them.
  terminal.TakeFromNcurses();
  bool taking = out.FlushWithin(kEndPatience);
  terminal.Draw(memory_, state_, true);
  terminal.TakeFromNcurses();
  if (terminal.altSendsEscape) out.Add(kRestoreMetaSendsEscape);
  endwin();
  terminal.TakeFromNcurses();
  taking = taking && out.FlushWithin(kEndPatience);
  if (!taking) out.Drop();
}

void TerminalDisplay::Stop() {
  std::lock_guard lock(lifecycle_);
  if (!terminal_) return;
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  // ncurses cannot reach the terminal any more to give its modes back: they are put back here,
  // at once, since waiting for output to drain could be for ever on a terminal nobody reads.
  tcsetattr(inputFd_, TCSANOW, &terminal_->saved);
  sigaction(SIGWINCH, &terminal_->resizeSignal, nullptr);
  DisarmTerminalCrashGuard();
  LeaveFinalScreen();
  terminal_.reset();  // frees the ncurses screen and closes its copies of the descriptors
}

// As on a PC, what the program left on the screen stays there when it ends: the final screen
// is written into the terminal's own screen, where the alternate screen took it away.
void TerminalDisplay::LeaveFinalScreen() {
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0 || size.ws_col < VideoState::kColumns) return;
  TerminalOutput& out = *terminal_->out;
  if (!out.Empty()) return;  // a terminal that took nothing at the end is not waited for again
  out.Add(ScreenAnsi(memory_, state_));
  if (!out.FlushWithin(kEndPatience)) out.Drop();
}

void TerminalDisplay::Beep() {
  beepWanted_ = true;
}

}  // namespace pc
