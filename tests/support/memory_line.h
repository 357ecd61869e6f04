// A line held in memory, for tests: the test plays the caller. It pushes the caller's bytes
// (and breaks and damaged characters), takes what the UART sent, sets the modem inputs, can
// stop taking the door's bytes as a caller who does not read, and reads DTR, RTS, the break and
// the framing the program set. Safe to drive from a test thread while the machine's hardware
// thread uses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/hardware/serial_line.h"

namespace pc {

class MemoryLine final : public SerialLine {
 public:
  explicit MemoryLine(ReceiveTiming timing = ReceiveTiming::kInstant) : timing_(timing) {}

  // The caller's side.
  void Push(std::span<const std::uint8_t> bytes);
  void Push(std::string_view text);
  void Push(LineCharacter character);
  // Everything sent since the last call.
  std::vector<std::uint8_t> TakeSent();
  std::string TakeSentText();
  // Caller characters the UART has not taken yet.
  std::size_t Waiting() const;
  // The door's bytes the line takes before it is full, counting those not yet taken with
  // TakeSent: a caller who stops reading. Nullopt (the start) for no bound.
  void LimitSent(std::optional<std::size_t> room);
  // How many characters the line promises the transmitter at once (within LimitSent's room):
  // 1 (the start) hands each byte over as it leaves THR; more, as a line to a caller does,
  // lets the transmitter gather a run.
  void PromiseRoom(std::size_t characters);
  // From now on the caller's characters wait while the program holds RTS low, as on every line
  // to a real caller; a line in memory takes RTS as it comes, for the driver's own tests.
  void HonourRts();
  // A connected caller has CTS, DSR and DCD up.
  void SetInputs(ModemInputs inputs);
  bool Dtr() const;
  bool Rts() const;
  bool BreakOn() const;
  std::uint32_t BitsPerSecond() const;  // 0 until the program set a speed
  std::uint8_t LineControl() const;
  bool Finished() const;

  // The UART's side.
  std::optional<LineArrival> Receive() override;
  std::size_t WireBytesWaiting() override;
  void HangUp() override;
  ModemInputs Inputs() override;
  ReceiveTiming Timing() const override { return timing_; }
  bool CanSend() override;
  std::size_t SendRoom() override;
  void Send(std::uint8_t byte) override;
  void SendAtFinish(std::uint8_t byte) override;
  void SetBreak(bool on) override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) override;
  void Finish() override;

 private:
  const ReceiveTiming timing_;
  mutable std::mutex mutex_;
  std::deque<LineCharacter> toUart_;
  std::atomic<std::size_t> waiting_{0};
  std::vector<std::uint8_t> sent_;
  std::optional<std::size_t> room_;
  std::size_t promised_ = 1;
  ModemInputs inputs_{.cts = true, .dsr = true, .ri = false, .dcd = true};
  bool dtr_ = false;
  bool rts_ = false;
  bool outputsSet_ = false;
  bool honoursRts_ = false;
  // The program holds RTS low on a line that honours it: the caller's characters wait.
  bool Held() const { return honoursRts_ && outputsSet_ && !rts_; }
  bool break_ = false;
  std::uint32_t bitsPerSecond_ = 0;
  std::uint8_t lineControl_ = 0;
  bool finished_ = false;
};

}  // namespace pc

#include "pc/com_ports.h"
#include "pc/machine.h"

namespace pc {

// Supplies a line in memory for every COM port of kind kSupplied.
inline ComPorts::LineSupplier SupplyMemoryLines(ReceiveTiming timing = ReceiveTiming::kInstant) {
  return [timing](std::size_t) { return std::make_unique<MemoryLine>(timing); };
}

// The line in memory behind COM index `index` of a machine given SupplyMemoryLines.
inline MemoryLine& MemoryLineOf(Machine& machine, int index) {
  return *static_cast<MemoryLine*>(machine.ComLine(index));
}

}  // namespace pc
