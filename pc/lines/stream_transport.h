// The host side of a line to the caller: its descriptors (a socket, a tty, a pipe, stdin and
// stdout), served by the machine's event loop, which alone reads and writes them. It meets the
// machine through one bounded queue of wire bytes each way and one wake-up each way: the
// machine's news callback when something came (bytes, a hang-up, room to send again), and the
// machine's calls when it took bytes or added some.
//
// In: the loop reads what the caller sent into the input queue while it has room, and stops
// reading while it is full, so the caller's connection pushes back. A hang-up drops the carrier
// at once, even with bytes still waiting to be taken.
//
// Out, one rule: the first byte after the program idled goes out at once (it answers a key);
// the rest of a burst waits and goes out in one write when the program idles again (Flush), once
// a large piece waits, or a moment after its first byte at the latest (for a program that
// neither idles nor sends much); and on writable events while the connection pushes back.
//
// At the end a connection the door made itself is closed; one it was handed (fd:, stdio) is
// left open, with its descriptor flags and socket options as they were found.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/hardware/serial_line.h"
#include "pc/host/event_loop.h"
#include "pc/lines/byte_queue.h"

namespace pc {

struct StreamEnds {
  int in = -1;
  int out = -1;
  bool socket = false;  // send and recv with MSG_DONTWAIT: the descriptor's flags stay untouched
  bool owned = true;    // the door made this connection: shut it down and close it at the end
};

struct TransportOptions {
  // A device's own modem lines, read every few milliseconds on the loop; nullopt when the
  // device has none (a pty), which ends the reading.
  std::function<std::optional<ModemInputs>()> modemLines;
  // Runs at the end for a connection the door was handed: puts back what was changed on it.
  std::function<void()> handBack;
};

class StreamTransport {
 public:
  // Bounds, in wire bytes.
  static constexpr std::size_t kInputLimit = 4096;
  static constexpr std::size_t kOutputLimit = 64 * 1024;

  // `news` runs on the loop's thread, which is the CPU's.
  StreamTransport(EventLoop& loop, StreamEnds ends, TransportOptions options,
                  std::function<void()> news);
  ~StreamTransport();
  StreamTransport(const StreamTransport&) = delete;
  StreamTransport& operator=(const StreamTransport&) = delete;

  bool Connected() const { return connected_; }
  // What the device's own lines say; a connection without them has CTS, DSR and DCD up.
  const ModemInputs& DeviceLines() const { return deviceLines_; }

  // The caller's bytes, taken from the front; InputTaken once some were.
  ByteQueue& Input() { return in_; }
  void InputTaken() {
    if (readPaused_ && connected_ && in_.Room() > 0) ResumeReading();
  }

  // The door's bytes, put at the back; OutputAdded once some were. Inline: the line puts each
  // run the UART hands over.
  ByteQueue& Output() { return out_; }
  // Room for the door's bytes within the bound. Past it lies a little more, for what the
  // transmitter still holds at the machine's end.
  std::size_t OutputRoom() const {
    const std::size_t room = out_.Room();
    return room > kFinishReserve ? room - kFinishReserve : 0;
  }
  void OutputAdded() {
    if (wantWrite_) return;  // the connection pushed back: the writable event sends
    if (idled_ || out_.size() >= kEagerWrite) {
      Write();
    } else if (!lingering_) {
      Linger();
    }
  }
  // The program idles: what waits goes out now.
  void Flush() {
    Send();
    idled_ = true;  // after the write: the next byte answers something
  }
  // What waits goes out now.
  void Send() {
    if (!out_.empty() && !wantWrite_) Write();
  }
  // The same also while the connection pushes back: it may take some again.
  void TryWrite() {
    if (!out_.empty()) Write();
  }

  // The carrier drops: what waits is dropped, nothing more is read or written.
  void HangUp();

  // Everything waiting goes out as far as the caller takes it within a bounded wait; then the
  // connection is shut down (ours) or handed back as it was found.
  void Finish();

 private:
  static constexpr std::size_t kEagerWrite = 16 * 1024;
  static constexpr std::size_t kFinishReserve = 64;  // a FIFO and a shift register, encoded

  void OnEvents(short revents);  // on the loop
  void OnModemDeadline();
  void Read();
  void Write();
  void Linger();
  void ResumeReading();
  void UpdateInterest();
  void RestoreEnds();

  EventLoop& loop_;
  const StreamEnds ends_;
  const TransportOptions options_;
  const std::function<void()> news_;
  int inSource_ = -1;
  int outSource_ = -1;  // the same descriptor both ways has one source
  int modemSource_ = -1;

  ByteQueue in_{kInputLimit};
  ByteQueue out_{kOutputLimit + kFinishReserve};
  bool connected_ = true;
  bool readPaused_ = false;
  bool wantWrite_ = false;  // the connection pushed back: wait for it to take more
  bool lingering_ = false;  // the loop's deadline for what waits is set
  bool idled_ = false;      // the program idled since the last write
  bool finished_ = false;
  ModemInputs deviceLines_{true, true, false, true};

  // The descriptors' status flags as they were found, put back at the end.
  int savedInFlags_ = -1;
  int savedOutFlags_ = -1;
};

}  // namespace pc
