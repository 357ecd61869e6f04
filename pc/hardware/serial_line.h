// The wire behind a COM port's UART: characters both ways, the line's conditions and the modem
// lines.
//
// The UART model takes the caller's characters one at a time, only when its receiver has room
// and only as fast as the programmed speed allows; each costs the wire bytes it took (a telnet
// command, a UTF-8 sequence), so every byte the caller sends takes its line time. A line keeps
// what the caller sent in a bounded buffer and stops reading while that is full, so the
// caller's own connection pushes back; it also holds the caller while the program holds RTS
// low, as a modem with hardware flow control does. On the way out the UART hands over
// characters only while the line has room for them (an unpaced transmitter in runs, as far as
// the line promised room); a full line keeps the transmitter busy, as a slow modem would. No call
// blocks: the UART calls from the CPU's thread, inside a register access or a look of the
// machine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>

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

// What the receiver takes from the line at once: a character and the wire bytes that brought
// it (its own and any command before it), or wire bytes that brought none. A second character
// from the same wire byte (a broken sequence ended by a character of its own) brings 0, and the
// receiver still gives it a character time. Of those
// bytes, `commandBytes` were a command to the line (telnet's), which the receiver lets pass
// within a small allowance before they cost it line time.
struct LineArrival {
  LineCharacter character;
  std::uint32_t wireBytes = 1;
  bool hasCharacter = true;
  std::uint32_t commandBytes = 0;

  friend bool operator==(const LineArrival&, const LineArrival&) = default;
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

  // The caller's side. The next arrival, if one can come now.
  virtual std::optional<LineArrival> Receive() = 0;
  // How many wire bytes Receive can take now: 0 when none can come (none has, or the program
  // holds RTS low). Cheap: asked at the machine's looks, for planning when to look again.
  virtual std::size_t WireBytesWaiting() = 0;
  virtual ModemInputs Inputs() = 0;
  virtual ReceiveTiming Timing() const { return ReceiveTiming::kLineRate; }

  // The door's side. Whether the line takes one more character now.
  virtual bool CanSend() = 0;
  virtual void Send(std::uint8_t byte) = 0;
  // How many more characters the line takes now for certain, however they are coded: an
  // unpaced transmitter hands over a run of that many at most, in one call. A line that lets
  // what is sent go (no carrier) takes any number, kTakesAll. Valid until the next other call to
  // the line.
  static constexpr std::size_t kTakesAll = std::numeric_limits<std::size_t>::max();
  virtual std::size_t SendRoom() { return CanSend() ? 1 : 0; }
  virtual void SendRun(std::span<const std::uint8_t> run) {
    for (const std::uint8_t byte : run) Send(byte);
  }
  // LCR's break bit: the line held at space while it is set.
  virtual void SetBreak(bool on) = 0;
  // DTR and RTS as the UART's modem control register drives them, once the program has set
  // them; RTS low holds the caller's characters.
  virtual void SetOutputs(bool dtr, bool rts) = 0;
  // Speed and framing as the divisor latch and line control register program them.
  virtual void SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) = 0;

  // The program goes idle: what waits to be sent goes out now, without waiting.
  virtual void Flush() {}

  // The carrier drops as when the caller hangs up: nothing more comes in, and what is sent goes
  // nowhere. The machine raises it itself when it must end the call.
  virtual void HangUp() = 0;

  // Called when the line has news that was not asked for (characters arrived, room to send
  // again, the modem lines changed), so the machine looks at the UART. A line in memory that a
  // test drives calls it from the test's thread.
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
