// What sits behind each COM port of the emulated PC: read from PC_COM1 .. PC_COM8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chips/uart_variants.h"
#include "pc/base/result.h"

namespace pc {

enum class LineKind : std::uint8_t {
  kNone,       // no UART answers at the port's address
  kTcpListen,  // wait for one caller on host:port
  kTcp,        // connect out to host:port
  kFd,         // a socket or tty already connected, handed down by number
  kStdio,      // standard input and output
  kTty,        // a real serial device
  kSupplied,   // a line the program embedding the machine supplies (never from the environment)
};

// How the line speaks telnet.
enum class TelnetMode : std::uint8_t {
  kOff,        // plain bytes
  kNegotiate,  // the door offers and answers options itself (a caller straight to the door)
  // Telnet framing only, on a connection whose options the BBS has already negotiated: FFh
  // doubled, the caller's commands taken out, nothing sent that the BBS did not agree to.
  kPassive,
};

struct ComPortConfig {
  LineKind kind = LineKind::kNone;
  std::string host;        // kTcpListen (default 127.0.0.1), kTcp
  std::uint16_t port = 0;  // kTcpListen, kTcp
  int fd = -1;             // kFd
  std::string path;        // kTty
  // tcp-listen negotiates telnet unless raw; the others are raw unless telnet or telnet=passive.
  TelnetMode telnet = TelnetMode::kOff;
  bool pace = false;  // the line takes bytes at the programmed speed and framing
  bool utf8 = false;  // the caller's terminal speaks UTF-8, not the PC character set
  chips::uart::Variant uart = chips::uart::Variant::k16550A;
  std::optional<std::uint16_t> base;  // default: the COM port's standard address
  std::optional<std::uint8_t> irq;    // default: the COM port's standard IRQ
};

// Parses one PC_COMn value ("tcp-listen:2323,telnet,type=16450,pace") into `config`, which a
// bad value leaves as it was; the failure says what is wrong with it.
Result<void> ParseComPort(std::string_view text, ComPortConfig& config);

}  // namespace pc
