// A line over host descriptors (a socket, a tty, a pipe, stdin and stdout), served by the
// machine's event loop: no threads of its own, and no call that waits on the host.
//
// In: the loop reads what the caller sent into a bounded buffer of characters, decoded from
// telnet, UTF-8 or a tty's error marks, and stops reading while that is full, so the caller's
// connection pushes back. A hang-up drops the carrier at once, even with characters still
// waiting to be taken.
//
// Out: Send appends to a bounded buffer; the line has no room once that is full, and the UART
// then holds its transmitter. The buffer goes out without waiting whenever the program idles
// (Flush), once it has grown large, or a moment after its first byte at the latest, and on
// writable events while the connection pushes back. Telnet's answers share that buffer and its
// bound.
//
// At the end a connection the door made itself is closed; one it was handed (fd:, stdio) is
// left open, with its descriptor flags and socket options as they were found.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "pc/hardware/serial_line.h"
#include "pc/host/event_loop.h"
#include "pc/lines/com_port_config.h"
#include "pc/lines/line_telnet.h"
#include "pc/lines/line_utf8.h"
#include "pc/lines/parity_marks.h"

namespace pc {

struct StreamEnds {
  int in = -1;
  int out = -1;
  bool socket = false;  // send and recv with MSG_DONTWAIT: the descriptor's flags stay untouched
  bool owned = true;    // the door made this connection: shut it down and close it at the end
};

// How the bytes are coded on the connection.
struct LineCoding {
  TelnetMode telnet = TelnetMode::kOff;
  bool utf8 = false;         // the caller's terminal speaks UTF-8, not the PC character set
  bool parityMarks = false;  // a tty reads errors as FFh 00h marks (PARMRK)
};

struct StreamOptions {
  LineCoding coding;
  // A device's own modem lines, read every few milliseconds on the loop; nullopt when the
  // device has none (a pty), which ends the reading.
  std::function<std::optional<ModemInputs>()> modemLines;
  // Runs at the end for a connection the door was handed: puts back what was changed on it.
  std::function<void()> handBack;
};

class StreamLine : public SerialLine {
 public:
  // Bounds, in characters in and wire bytes out.
  static constexpr std::size_t kInputLimit = 4096;
  static constexpr std::size_t kOutputLimit = 64 * 1024;

  // Throws std::exception when the host refuses what the line needs.
  StreamLine(EventLoop& loop, StreamEnds ends, StreamOptions options);
  ~StreamLine() override;
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  std::optional<LineCharacter> Receive() override;
  bool HasReceived() override { return receivedCount_.load(std::memory_order_acquire) > 0; }
  std::size_t ReceivedCount() override { return receivedCount_.load(std::memory_order_acquire); }
  ModemInputs Inputs() override;
  bool CanSend() override { return canSend_.load(std::memory_order_acquire); }
  void Send(std::uint8_t byte) override;
  void SetBreak(bool on) override;
  void SetOutputs(bool, bool) override {}
  void SetFraming(std::uint32_t, std::uint8_t) override {}
  void Flush() override;
  void SendAtFinish(std::uint8_t byte) override;
  void Finish() override;

 private:
  void OnEvents(short revents);  // on the loop
  void ReadInput();
  void Decode(std::span<const std::uint8_t> wire);          // mutex_ held
  void Deliver(std::span<const LineCharacter> characters);  // mutex_ held
  void Encode(std::uint8_t byte);                           // mutex_ held
  bool WriteSome();            // mutex_ held; false: the connection is gone
  void HangUp();               // mutex_ held
  void UpdateInterest();       // mutex_ held
  void PublishLocked();        // mutex_ held
  void PublishOutputLocked();  // mutex_ held; the output's side of PublishLocked
  void PollModemLines();
  void RestoreEnds();
  void DrainAtFinish();

  EventLoop& loop_;
  const StreamEnds ends_;
  const StreamOptions options_;
  int inSource_ = -1;
  int outSource_ = -1;  // the same descriptor both ways has one source
  int modemSource_ = -1;

  std::mutex mutex_;
  std::deque<LineCharacter> received_;   // for the UART
  std::vector<std::uint8_t> undecoded_;  // read, waiting for room for telnet's answers
  std::vector<std::uint8_t> out_;        // wire bytes waiting, from outStart_
  std::size_t outStart_ = 0;
  TelnetCodec codec_;
  Utf8Translator utf8_;
  ParityMarkDecoder marks_;
  std::vector<std::uint8_t> data_;  // scratch for the decoding
  std::vector<std::size_t> breaks_;
  std::vector<LineCharacter> framed_;
  std::vector<std::uint8_t> run_;
  bool connected_ = true;
  bool readPaused_ = false;
  bool wantWrite_ = false;  // the connection pushed back: wait for it to take more
  bool flushSoon_ = false;  // the loop's deadline for what waits is set
  std::chrono::nanoseconds firstWaiting_{0};  // when the oldest byte waiting came
  std::chrono::nanoseconds lastWrite_{0};     // when the connection last took bytes
  unsigned bytesSinceLook_ = 0;
  // The program idled since the last burst began (Flush): its next byte answers something.
  std::atomic<bool> idled_{false};
  bool finished_ = false;
  ModemInputs deviceLines_{true, true, false, true};  // what the device's own lines say
  bool watchModem_ = false;

  // What the UART asks at every register access, without the lock.
  std::atomic<std::size_t> receivedCount_{0};
  std::atomic<bool> canSend_{true};
  std::atomic<std::uint8_t> inputs_{0};
  std::atomic<bool> hasOutput_{false};

  // The descriptors' status flags as they were found, put back at the end.
  int savedInFlags_ = -1;
  int savedOutFlags_ = -1;
};

}  // namespace pc
