// The emulated PC: its devices, wired together, behind the platform interfaces.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/base/result.h"
#include "pc/com_ports.h"
#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/tick_clock.h"
#include "pc/hardware/video_memory.h"
#include "pc/hardware/video_state.h"
#include "pc/machine_config.h"
#include "platform/platform.h"

namespace pc {

class Display;
class SerialLine;
class UartModel;

class Machine {
 public:
  // `lines` supplies the line behind each COM port of kind kSupplied (a test's line in
  // memory); the port's UART is wired as the configuration says.
  explicit Machine(MachineConfig config, ComPorts::LineSupplier lines = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  platform::Platform& Platform();
  const MachineConfig& Config() const;

  // Runs the program's main line to its end and returns the exit code: on a normal return, on
  // Process::Exit and on the I/O error stop, the exit chain runs first.
  int Run(const std::function<void(platform::Platform&)>& program);

  TickClock& Clock();
  ManualClock* Manual();  // only on a deterministic machine
  KeyboardBuffer& Keyboard();
  VideoMemory& Video();
  VideoState& VideoHardware();

  // Why the machine cannot run (a COM port's line would not open), and the exit code that says
  // so. Run then reports it on stderr and returns the code without running the program.
  struct StartFailure {
    std::string message;
    int exitCode;
  };
  const Result<void, StartFailure>& Started() const;

  // COM1 .. COM8 by index 0 .. 7: the UART and its line (null for none).
  UartModel* Uart(int index);
  SerialLine* ComLine(int index);
  // Interrupts that found no entry in their vector.
  std::uint64_t StrayInterrupts() const;

  // Deterministic machines: the lines' news and the UARTs' timed events up to now are taken
  // in, and pending interrupts are delivered (on the calling thread, which must not have
  // interrupts disabled), until nothing more comes.
  void DeliverInterrupts();
  // Moves the manual clock on by `time`, event by event, delivering each interrupt when it
  // comes. Does nothing on a real-clock machine.
  void AdvanceTime(std::chrono::nanoseconds time);

  // The front end; headless unless one is attached before Run.
  void AttachDisplay(std::unique_ptr<Display> display);

  // The local screen as UTF-8 text, one line per row, the PC character set shown as Unicode.
  std::string ScreenText();

 private:
  struct Devices;
  std::unique_ptr<Devices> devices_;
};

}  // namespace pc
