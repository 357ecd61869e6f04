// A line over host descriptors (a socket, a tty, a pipe, stdin and stdout), with a reader and a
// writer thread of its own so the machine never waits on the host.
//
// Send only appends to a buffer and wakes the writer when it sleeps, so a byte costs no system
// call however the UART hands them over; the writer takes the whole buffer at once. The reader
// keeps a bounded buffer of the caller's bytes; Receive takes them. The event descriptor is an
// eventfd the two threads raise on news (input, a hang-up, a change of the device's modem
// lines); Receive lowers it, so after a wake call Receive first, then Inputs.
//
// The carrier is up while the connection is. End of input, a reset or a broken pipe drops it for
// good; from then on Send drops its bytes and nothing blocks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "pc/hardware/serial_line.h"
#include "pc/lines/com_port_config.h"
#include "pc/lines/line_telnet.h"
#include "pc/lines/line_utf8.h"

namespace pc {

struct StreamEnds {
  int in = -1;
  int out = -1;
  bool socket = false;  // use send and recv: no SIGPIPE, no waiting, half-close at the end
  bool owned = true;    // close both at the end
};

// How the bytes are coded on the connection.
struct LineCoding {
  TelnetMode telnet = TelnetMode::kOff;  // telnet commands in both directions
  bool utf8 = false;  // the caller's terminal speaks UTF-8, not the PC character set
};

struct StreamOptions {
  LineCoding coding;
  // A device's own modem lines, read on the reader thread every few milliseconds; nullopt
  // when the device has none (a pty), which ends the reading.
  std::function<std::optional<ModemInputs>()> modemLines;
};

class StreamLine : public SerialLine {
 public:
  // Throws std::exception when the host gives no descriptor or thread for it.
  StreamLine(StreamEnds ends, StreamOptions options);
  ~StreamLine() override;
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  void Send(std::span<const std::uint8_t> bytes) override;
  void Receive(std::vector<std::uint8_t>& into) override;
  ModemInputs Inputs() override;
  void SetOutputs(bool, bool) override {}
  void SetFraming(std::uint32_t, std::uint8_t) override {}
  int EventDescriptor() const override { return eventFd_; }
  void Finish() override;

 private:
  void Stop();  // ends and joins both threads
  void ReadLoop();
  void WriteLoop();
  bool WriteAll(std::span<const std::uint8_t> bytes);  // false: the connection is gone
  void HangUp();
  void Signal();
  void PublishInputsLocked();  // mutex_ held
  void PollModemLines();

  const StreamEnds ends_;
  const StreamOptions options_;
  int eventFd_ = -1;  // raised on news for the machine
  // Set after each raise, so Receive looks for input (and reads the descriptor down) only
  // when there is news: the UART pulls the line on every register access, and a system call
  // and a lock each time would slow every byte the door sends.
  std::atomic<bool> raised_{false};
  int stopFd_ = -1;  // raised once when the line closes, ends both threads' waits

  std::mutex mutex_;
  std::condition_variable work_;       // the writer: bytes to send, or stop
  std::condition_variable drained_;    // Send and Finish: the writer took or wrote bytes
  std::condition_variable room_;       // the reader: Receive made room
  std::vector<std::uint8_t> pending_;  // wire bytes waiting for the writer
  std::vector<std::uint8_t> input_;    // the caller's data waiting for Receive
  TelnetCodec codec_;
  Utf8Translator utf8_;                // the caller's characters, on the reader thread
  std::vector<std::uint8_t> scratch_;  // Send's bytes as UTF-8
  bool connected_ = true;
  bool writing_ = false;    // the writer holds bytes it took from pending_
  bool lingering_ = false;  // the writer waits briefly for more before it sleeps
  bool flush_ = false;      // Finish: no more lingering
  bool finished_ = false;   // Finish ran: Send drops its bytes
  bool stopping_ = false;
  ModemInputs deviceLines_{true, true, false, true};  // what the device's own lines say
  std::atomic<std::uint8_t> inputs_{0};  // what Inputs answers; stored with mutex_ held

  std::thread reader_;
  std::thread writer_;
};

}  // namespace pc
