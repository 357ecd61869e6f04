// The wire behind a COM port's UART: characters both ways, the line's conditions and the modem
// lines.
//
// The UART model pulls the caller's characters one at a time, only when its receiver has room
// and only as fast as the programmed speed allows; a line keeps what the caller sent in a
// bounded buffer and stops reading while that is full, so the caller's own connection pushes
// back. On the way out the UART hands over a character only while the line has room for it; a
// full line keeps the transmitter busy, as a slow modem would. No call blocks: every one comes
// from the CPU's thread, within a register access or the machine's look at the UART, often with
// the CPU's interrupt flag taken too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace pc {

// The modem status inputs as the far side drives them.
struct ModemInputs {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dcd = false;  // up while the connection is

  friend bool operator==(const ModemInputs&, const ModemInputs&) = default;
};

// What can go wrong with a character on the wire.
namespace line_error {
inline constexpr std::uint8_t kParity = 0x01;
inline constexpr std::uint8_t kFraming = 0x02;
inline constexpr std::uint8_t kBreak = 0x04;  // the line held at space: arrives as a 00h
}  // namespace line_error

struct LineCharacter {
  std::uint8_t byte = 0;
  std::uint8_t errors = 0;  // line_error bits

  friend bool operator==(const LineCharacter&, const LineCharacter&) = default;
};

// How received characters reach the UART.
enum class ReceiveTiming : std::uint8_t {
  // At the programmed speed and framing, and only while the receiver has room: every line to a
  // real caller.
  kLineRate,
  // As many as the receiver has room for whenever the machine looks (never while a handler
  // drains it): a line in memory that a test drives.
  kInstant,
  // At the programmed speed whether the receiver has room or not, so a receiver that is not
  // read in time overruns, as on a wire without flow control: for tests of the chip itself.
  kLineRateOverrunning,
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // The caller's side. Takes the next character, if one has arrived.
  virtual std::optional<LineCharacter> Receive() = 0;
  // Whether Receive has a character; cheap, asked at every register access.
  virtual bool HasReceived() = 0;
  // How many characters Receive has now, at least; for planning when to look again.
  virtual std::size_t ReceivedCount() = 0;
  virtual ModemInputs Inputs() = 0;
  virtual ReceiveTiming Timing() const { return ReceiveTiming::kLineRate; }

  // The door's side. Whether the line takes one more character now.
  virtual bool CanSend() = 0;
  virtual void Send(std::uint8_t byte) = 0;
  // LCR's break bit: the line held at space while it is set.
  virtual void SetBreak(bool on) = 0;
  // DTR and RTS as the UART's modem control register drives them.
  virtual void SetOutputs(bool dtr, bool rts) = 0;
  // Speed and framing as the divisor latch and line control register program them.
  virtual void SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) = 0;

  // Writes out what waits to be sent, now and without waiting: the program goes idle.
  virtual void Flush() {}

  // Called, from any thread, when the line has news that was not asked for (characters arrived,
  // room to send again, the modem lines changed), so the machine looks at the UART. Lines that
  // the machine's own event loop drives need not call it.
  void OnNews(std::function<void()> news) { news_ = std::move(news); }

  // At the machine's end, first what the transmitter still holds (at most a FIFO and its shift
  // register), taken whether there is room or not.
  virtual void SendAtFinish(std::uint8_t byte) { Send(byte); }
  // Then everything waiting goes out, as far as the caller takes it within a bounded wait, and
  // the line is handed back as it was found or closed.
  virtual void Finish() = 0;

 protected:
  void News() {
    if (news_) news_();
  }

 private:
  std::function<void()> news_;
};

}  // namespace pc
