#include "pc/lines/line_tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "chips/uart_8250.h"
#include "pc/lines/stream_line.h"

namespace pc {
namespace {

// The line control register as the UART has it.
namespace lcr = chips::uart::lcr;

struct Speed {
  std::uint32_t bitsPerSecond;
  speed_t code;
};
constexpr std::array<Speed, 18> kSpeeds{{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
}};

const Speed& Nearest(std::uint32_t bitsPerSecond) {
  const Speed* best = &kSpeeds.front();
  for (const Speed& speed : kSpeeds) {
    const auto distance = [&](const Speed& s) {
      return s.bitsPerSecond > bitsPerSecond ? s.bitsPerSecond - bitsPerSecond
                                             : bitsPerSecond - s.bitsPerSecond;
    };
    if (distance(speed) < distance(*best)) best = &speed;
  }
  return *best;
}

tcflag_t CharacterSize(std::uint8_t lineControl) {
  switch (lineControl & lcr::kWordLengthMask) {
    case 0:
      return CS5;
    case 1:
      return CS6;
    case 2:
      return CS7;
    default:
      return CS8;
  }
}

// Raw bytes both ways, with a mark for each byte that came with a parity or framing error and
// for a break; the modem lines are ours to read, so neither DCD gates the device nor closing it
// drops DTR behind the UART's back. RTS and CTS pace the device both ways (CRTSCTS): a program
// that holds RTS low stops the reading, and the kernel then holds the far side.
void MakeRaw(termios& mode) {
  cfmakeraw(&mode);
  mode.c_iflag |= PARMRK | INPCK;
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IGNBRK | BRKINT | ISTRIP);
  mode.c_cflag |= CLOCAL | CREAD | CRTSCTS;
  mode.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

std::optional<ModemInputs> ReadModemLines(int fd) {
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return std::nullopt;  // a pty has none
  return ModemInputs{(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_RNG) != 0,
                     (lines & TIOCM_CAR) != 0};
}

StreamOptions TtyOptions(int fd, LineCoding coding, bool owned, const termios* saved) {
  coding.parityMarks = true;
  StreamOptions options{coding, {[fd] { return ReadModemLines(fd); }, {}}};
  if (!owned && saved != nullptr) {
    options.transport.handBack = [fd, mode = *saved] { tcsetattr(fd, TCSANOW, &mode); };
  }
  return options;
}

class TtyLine final : public StreamLine {
 public:
  TtyLine(EventLoop& loop, int fd, LineCoding coding, bool owned, const termios* saved)
      : StreamLine(loop, StreamEnds{fd, fd, false, owned}, TtyOptions(fd, coding, owned, saved)),
        fd_(fd),
        owned_(owned) {
    if (saved != nullptr) {
      saved_ = *saved;
      restore_ = true;
      termios raw = saved_;
      MakeRaw(raw);
      tcsetattr(fd_, TCSANOW, &raw);
    }
  }

  ~TtyLine() override {
    // A device the door opened itself gets its settings back before it is closed; one handed
    // down got them back when the line finished.
    if (owned_ && restore_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;

  void SetOutputs(bool dtr, bool rts) override {
    StreamLine::SetOutputs(dtr, rts);
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return;  // a pty has none
    lines &= ~(TIOCM_DTR | TIOCM_RTS);
    if (dtr) lines |= TIOCM_DTR;
    if (rts) lines |= TIOCM_RTS;
    ioctl(fd_, TIOCMSET, &lines);
  }

  void SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) override {
    termios mode{};
    if (tcgetattr(fd_, &mode) != 0) return;
    ApplyFraming(bitsPerSecond, lineControl, mode);
    tcsetattr(fd_, TCSANOW, &mode);
  }

  void SetBreak(bool on) override { ioctl(fd_, on ? TIOCSBRK : TIOCCBRK); }

 private:
  int fd_;
  bool owned_;
  termios saved_{};
  bool restore_ = false;
};

}  // namespace

void ApplyFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl, termios& mode) {
  if (bitsPerSecond != 0) {  // a divisor of 0 gives no speed; B0 would hang up the modem
    const speed_t code = Nearest(bitsPerSecond).code;
    cfsetispeed(&mode, code);
    cfsetospeed(&mode, code);
  }
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  mode.c_cflag |= CharacterSize(lineControl);
  if ((lineControl & lcr::kTwoStopBits) != 0) mode.c_cflag |= CSTOPB;
  if ((lineControl & lcr::kParityEnable) != 0) {
    mode.c_cflag |= PARENB;
    // Stick parity: odd selects a parity bit of 1 (mark), even one of 0 (space), as
    // CMSPAR reads PARODD.
    if ((lineControl & lcr::kEvenParity) == 0) mode.c_cflag |= PARODD;
    if ((lineControl & lcr::kStickParity) != 0) mode.c_cflag |= CMSPAR;
  }
}

std::uint32_t NearestStandardSpeed(std::uint32_t bitsPerSecond) {
  return Nearest(bitsPerSecond).bitsPerSecond;
}

Result<std::unique_ptr<SerialLine>> OpenTtyLine(EventLoop& loop, const std::string& path,
                                                LineCoding coding) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open " + path + ": " + std::strerror(errno));
  if (!isatty(fd)) {
    close(fd);
    return Fail(path + " is not a tty");
  }
  return MakeTtyLine(loop, fd, coding, true);
}

std::unique_ptr<SerialLine> MakeTtyLine(EventLoop& loop, int fd, LineCoding coding, bool owned) {
  termios saved{};
  const bool haveSettings = tcgetattr(fd, &saved) == 0;
  return std::make_unique<TtyLine>(loop, fd, coding, owned, haveSettings ? &saved : nullptr);
}

}  // namespace pc
