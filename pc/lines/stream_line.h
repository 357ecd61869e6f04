// A line to the caller over host descriptors: the transport that alone touches them, and the
// codec of the line's framing between it and the UART. Everything runs on the CPU's thread,
// which owns the event loop: no lock, and nothing waits.
//
// The UART takes the caller's characters as the codec makes them out of the wire bytes, each
// arrival costing the bytes it took, so telnet commands take their line time too. While the
// program holds RTS low the caller's bytes wait, first in the transport's bounded queue, then
// in the connection. The door's bytes go out through the codec into the transport's queue; the
// line has no room once that is full, and the UART then holds its transmitter. Telnet's answers
// share that queue and its bound: a command that needs one waits for room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "pc/hardware/serial_line.h"
#include "pc/host/event_loop.h"
#include "pc/lines/decoded.h"
#include "pc/lines/line_codec.h"
#include "pc/lines/stream_transport.h"

namespace pc {

struct StreamOptions {
  LineCoding coding;
  TransportOptions transport;
};

class StreamLine : public SerialLine {
 public:
  StreamLine(EventLoop& loop, StreamEnds ends, StreamOptions options);

  std::optional<LineArrival> Receive() override;
  std::size_t WireBytesWaiting() override;
  ModemInputs Inputs() override {
    return transport_.Connected() ? transport_.DeviceLines() : ModemInputs{};
  }
  bool CanSend() override {
    // A line whose connection is gone takes every byte and drops it, as a modem without a
    // carrier would: nothing waits for a caller who is not there.
    if (!transport_.Connected() || finished_ ||
        transport_.OutputRoom() >= LineCodec::kLongestEncoding) {
      return true;
    }
    return RoomAfterTrying();
  }
  void Send(std::uint8_t byte) override {
    if (!transport_.Connected() || finished_) return;
    Encode(byte);
  }
  std::size_t SendRoom() override;
  void SendRun(std::span<const std::uint8_t> run) override;
  void SetBreak(bool on) override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetFraming(std::uint32_t, std::uint8_t) override {}
  void Flush() override { transport_.Flush(); }
  void HangUp() override { transport_.HangUp(); }
  void SendAtFinish(std::uint8_t byte) override;
  void Finish() override;

 private:
  void Answer(const Decoded& decoded);
  void Encode(std::uint8_t byte) {
    ByteQueue& out = transport_.Output();
    out.Grow(codec_.Encode(byte, out.Back(LineCodec::kLongestEncoding)));
    transport_.OutputAdded();
  }
  // Full: a program that waits for its transmitter with interrupts off never lets the loop
  // run, so the connection is tried here too, and the wait ends once the caller reads (or has
  // gone).
  bool RoomAfterTrying() {
    transport_.TryWrite();
    return !transport_.Connected() || transport_.OutputRoom() >= LineCodec::kLongestEncoding;
  }

  StreamTransport transport_;
  LineCodec codec_;
  const bool telnet_;
  // The characters of the last wire byte taken that the UART has not had yet.
  Decoded taken_;
  std::size_t nextTaken_ = 0;
  bool rtsHeld_ = false;  // the program holds RTS low: the caller waits
  bool finished_ = false;
};

}  // namespace pc
