// The machine's COM ports: for each configured one a UART of its variant at its address and
// IRQ, with its line behind it.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "pc/hardware/io_bus.h"
#include "pc/hardware/pic_model.h"
#include "pc/hardware/serial_line.h"
#include "pc/hardware/tick_clock.h"
#include "pc/hardware/uart_model.h"
#include "pc/lines/com_port_config.h"
#include "pc/lines/memory_line.h"

namespace pc {

class ComPorts {
 public:
  static constexpr std::size_t kCount = 8;

  // Opens every configured line (a tcp-listen line waits for its caller here) and maps its
  // UART on the bus. Returns an error text ("COM2: ...") for the first line that would not
  // open; the ports before it stay open.
  std::optional<std::string> Open(const std::array<ComPortConfig, kCount>& config, IoBus& bus,
                                  PicModel& pic, TickClock& clock);

  bool Any() const;
  UartModel* Uart(std::size_t index) { return ports_[index].uart.get(); }
  MemoryLine* Memory(std::size_t index) { return ports_[index].memory; }

  // Catches every UART up with the clock; true when anything changed.
  bool ServiceAll();
  std::optional<std::chrono::nanoseconds> NextEvent();
  // The host descriptors that signal line news.
  std::vector<int> EventDescriptors() const;
  // Bytes every UART has taken from its line so far (the caller's input).
  std::uint64_t ReceivedTotal();
  // Every UART's pending output to its line, then the lines finish. Once.
  void FinishAll();

 private:
  struct Port {
    std::unique_ptr<SerialLine> line;
    MemoryLine* memory = nullptr;  // the same line, when it is one a test drives
    std::unique_ptr<UartModel> uart;
  };
  std::array<Port, kCount> ports_;
  bool finished_ = false;
};

}  // namespace pc
