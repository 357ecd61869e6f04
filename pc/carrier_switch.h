// A COM port's line as the machine passes it to the UART, with the modem's hang-up in between:
// when the caller's line hangs up (SIGHUP, from a BBS that lost its caller), the machine drops
// the carrier here, as a modem drops DCD when its line goes dead. From then on nothing more
// comes in and what the door sends is let go, so that the door sees the carrier gone at its
// next look and ends the call as it ends any hang-up. Everything else passes straight through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "pc/hardware/serial_line.h"

namespace pc {

class CarrierSwitch final : public SerialLine {
 public:
  explicit CarrierSwitch(SerialLine& line) : line_(line) {}

  // The program holds DTR up on this port: a caller is answered here.
  bool InUse() const { return dtr_; }
  void DropCarrier() { dropped_ = true; }
  bool Dropped() const { return dropped_; }

  std::optional<LineArrival> Receive() override {
    if (dropped_) return std::nullopt;
    return line_.Receive();
  }
  std::size_t WireBytesWaiting() override { return dropped_ ? 0 : line_.WireBytesWaiting(); }
  ModemInputs Inputs() override {
    ModemInputs inputs = line_.Inputs();
    if (dropped_) inputs.dcd = false;
    return inputs;
  }
  ReceiveTiming Timing() const override { return line_.Timing(); }

  bool CanSend() override { return dropped_ || line_.CanSend(); }
  void Send(std::uint8_t byte) override {
    if (!dropped_) line_.Send(byte);
  }
  std::size_t SendRoom() override { return dropped_ ? kTakesAll : line_.SendRoom(); }
  void SendRun(std::span<const std::uint8_t> run) override {
    if (!dropped_) line_.SendRun(run);
  }
  void SetBreak(bool on) override { line_.SetBreak(on); }
  void SetOutputs(bool dtr, bool rts) override {
    dtr_ = dtr;
    line_.SetOutputs(dtr, rts);
  }
  void SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) override {
    line_.SetFraming(bitsPerSecond, lineControl);
  }
  void Flush() override { line_.Flush(); }
  void HangUp() override { DropCarrier(); }
  void SendAtFinish(std::uint8_t byte) override {
    if (!dropped_) line_.SendAtFinish(byte);
  }
  void Finish() override { line_.Finish(); }

 private:
  SerialLine& line_;
  bool dtr_ = false;
  bool dropped_ = false;
};

}  // namespace pc
