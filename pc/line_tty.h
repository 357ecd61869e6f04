// A real serial device (or a tty a BBS hands down) as the line: raw mode, the speed and framing
// the UART is programmed with, DTR and RTS out, DCD, DSR, CTS and RI in. A pty has no modem
// lines; its carrier is up while it is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/serial_line.h"

namespace pc {

// Opens the device at `path`. Returns nullptr and sets `error` when it cannot.
std::unique_ptr<SerialLine> OpenTtyLine(const std::string& path, bool telnet, std::string& error);
// Takes over an open tty descriptor: the line closes it at the end.
std::unique_ptr<SerialLine> MakeTtyLine(int fd, bool telnet);

// The standard speed nearest to `bitsPerSecond`.
std::uint32_t NearestStandardSpeed(std::uint32_t bitsPerSecond);

}  // namespace pc
