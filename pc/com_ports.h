// The machine's COM ports: for each configured one a UART of its variant at its address and
// IRQ, with its line behind it.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chips/isa_com_ports.h"
#include "pc/base/result.h"
#include "pc/carrier_switch.h"
#include "pc/hardware/device_time.h"
#include "pc/hardware/io_bus.h"
#include "pc/hardware/pic_model.h"
#include "pc/hardware/serial_line.h"
#include "pc/hardware/uart_model.h"
#include "pc/host/event_loop.h"
#include "pc/lines/com_port_config.h"

namespace pc {

class ComPorts {
 public:
  static constexpr std::size_t kCount = chips::isa::kComPorts.size();

  // The line behind COM index 0 .. 7 of kind kSupplied, from the program embedding the machine
  // (a test's line in memory).
  using LineSupplier = std::function<std::unique_ptr<SerialLine>(std::size_t index)>;

  struct Wiring {
    IoBus& bus;
    PicModel& pic;
    DeviceTime& time;
    EventLoop* loop;             // null on a deterministic machine
    std::function<void()> news;  // a line's unasked news: the machine looks at the UARTs
    std::function<bool()> stop;  // a signal came: a wait for a caller gives up
  };
  struct OpenError {
    std::string message;           // "COM2: ..."
    bool stoppedBySignal = false;  // a wait for the caller ended by a signal
  };

  // Opens every line (a tcp-listen line waits for its caller here) and maps its UART on the bus.
  // Fails with the first line that would not open; the ports before it stay open.
  Result<void, OpenError> Open(const std::array<ComPortConfig, kCount>& config,
                               const LineSupplier& supplier, const Wiring& wiring);

  bool Any() const;
  UartModel* Uart(std::size_t index) { return ports_[index].uart.get(); }
  SerialLine* Line(std::size_t index) { return ports_[index].line.get(); }

  // Catches every UART up with the clock, a hang-up first; true when anything changed.
  bool ServiceAll();
  // When the caller's line has hung up (SIGHUP waits): where the program answers a caller (DTR
  // up), the carrier drops, as a modem's does, and the hang-up is taken. False, and the hang-up
  // left waiting to end the program, where no caller is answered.
  bool TakeHangUp();
  // When the carrier was dropped so, on the machine's clock.
  std::optional<std::chrono::nanoseconds> HungUpAt() const { return hungUpAt_; }
  std::optional<std::chrono::nanoseconds> NextEvent();
  // Every unpaced UART's THR to its line (a device asked for a look soon); whether any moved.
  bool MoveTransmitters();
  // Every line writes out what waits, now.
  void FlushAll();
  // Every UART's pending output to its line, then the lines finish. Once.
  void FinishAll();

 private:
  struct Port {
    std::unique_ptr<SerialLine> line;
    std::unique_ptr<PicInput> irq;
    std::unique_ptr<CarrierSwitch> carrier;  // between the line and the UART
    std::unique_ptr<UartModel> uart;
  };
  std::array<Port, kCount> ports_;
  DeviceTime* time_ = nullptr;
  std::optional<std::chrono::nanoseconds> hungUpAt_;
  bool finished_ = false;
};

}  // namespace pc
