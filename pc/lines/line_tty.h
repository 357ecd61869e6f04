// A real serial device (or a tty a BBS hands down) as the line: raw mode, the speed and framing
// the UART is programmed with, DTR and RTS out, DCD, DSR, CTS and RI in. A pty has no modem
// lines; its carrier is up while it is open.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "pc/base/result.h"
#include "pc/hardware/serial_line.h"
#include "pc/lines/stream_line.h"

namespace pc {

// Opens the device at `path`, or says why it cannot.
Result<std::unique_ptr<SerialLine>> OpenTtyLine(EventLoop& loop, const std::string& path,
                                                LineCoding coding);
// Takes over an open tty descriptor. An `owned` one is closed at the end; one handed down is
// left open with its terminal settings as they were found.
std::unique_ptr<SerialLine> MakeTtyLine(EventLoop& loop, int fd, LineCoding coding, bool owned);

// The standard speed nearest to `bitsPerSecond`.
std::uint32_t NearestStandardSpeed(std::uint32_t bitsPerSecond);

// Puts the speed and the character framing of a line control register into `mode`; a speed
// of 0 leaves the speed as it is. The break bit is not framing and is left out.
void ApplyFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl, termios& mode);

}  // namespace pc
