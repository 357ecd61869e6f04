// The wire behind a COM port's UART: the bytes to and from the caller and the modem lines.
//
// The UART model talks to one SerialLine; the line backends (sockets, telnet, a tty, stdio, an
// in-memory pair for tests) implement it. A line never blocks the machine: Receive and Inputs
// answer at once, and the hardware thread waits on EventDescriptor for news.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pc {

// The modem status inputs as the far side drives them.
struct ModemInputs {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dcd = false;  // up while the connection is

  friend bool operator==(const ModemInputs&, const ModemInputs&) = default;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Bytes the UART put on the wire. A line whose connection is gone drops them.
  virtual void Send(std::span<const std::uint8_t> bytes) = 0;
  // Appends the caller's bytes that have arrived since the last call; never blocks.
  virtual void Receive(std::vector<std::uint8_t>& into) = 0;
  virtual ModemInputs Inputs() = 0;

  // DTR and RTS as the UART's modem control register drives them.
  virtual void SetOutputs(bool dtr, bool rts) = 0;
  // Speed and framing as the divisor latch and line control register program them.
  virtual void SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) = 0;

  // A host descriptor that turns readable when Receive or Inputs may have news; -1 for none.
  virtual int EventDescriptor() const = 0;
  // Pushes out everything Send took; called once before the machine ends.
  virtual void Finish() = 0;
};

}  // namespace pc
