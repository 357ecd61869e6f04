// A line held in memory, for tests: the test plays the caller. It pushes the caller's bytes,
// takes what the UART sent, sets the modem inputs and reads DTR, RTS and the framing the
// program set. Safe to drive from a test thread while the machine's hardware thread uses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/hardware/serial_line.h"

namespace pc {

class MemoryLine final : public SerialLine {
 public:
  MemoryLine();
  ~MemoryLine() override;
  MemoryLine(const MemoryLine&) = delete;
  MemoryLine& operator=(const MemoryLine&) = delete;

  // The caller's side.
  void Push(std::span<const std::uint8_t> bytes);
  void Push(std::string_view text);
  // Everything sent since the last call.
  std::vector<std::uint8_t> TakeSent();
  std::string TakeSentText();
  // Caller bytes the UART has not taken yet.
  std::size_t Waiting() const;
  // A connected caller has CTS, DSR and DCD up.
  void SetInputs(ModemInputs inputs);
  bool Dtr() const;
  bool Rts() const;
  std::uint32_t BitsPerSecond() const;  // 0 until the program set a speed
  std::uint8_t LineControl() const;
  bool Finished() const;

  // The UART's side.
  void Send(std::span<const std::uint8_t> bytes) override;
  void Receive(std::vector<std::uint8_t>& into) override;
  ModemInputs Inputs() override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetFraming(std::uint32_t bitsPerSecond, std::uint8_t lineControl) override;
  int EventDescriptor() const override { return event_; }
  void Finish() override;

 private:
  void Signal();  // the descriptor turns readable
  void Drain();   // and back

  mutable std::mutex mutex_;
  std::vector<std::uint8_t> toUart_;
  std::vector<std::uint8_t> sent_;
  ModemInputs inputs_{.cts = true, .dsr = true, .ri = false, .dcd = true};
  bool dtr_ = false;
  bool rts_ = false;
  std::uint32_t bitsPerSecond_ = 0;
  std::uint8_t lineControl_ = 0;
  bool finished_ = false;
  int event_ = -1;
};

}  // namespace pc
