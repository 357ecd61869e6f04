// The emulated PC: its devices, wired together, behind the platform interfaces.
#pragma once

#include <memory>
#include <string>

#include "pc/keyboard_buffer.h"
#include "pc/machine_config.h"
#include "pc/tick_clock.h"
#include "pc/video_memory.h"
#include "pc/video_state.h"
#include "platform/platform.h"

namespace pc {

class Display;

class Machine {
 public:
  explicit Machine(MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  platform::Platform& Platform();
  const MachineConfig& Config() const;

  // Runs the program's main line to its end and returns the exit code: on a normal return, on
  // Process::Exit and on the I/O error stop, the exit chain runs first.
  int Run(void (*program)(platform::Platform&));

  TickClock& Clock();
  ManualClock* Manual();  // only on a machine with a manual clock
  KeyboardBuffer& Keyboard();
  VideoMemory& Video();
  VideoState& VideoHardware();

  // The front end; headless unless one is attached before Run.
  void AttachDisplay(std::unique_ptr<Display> display);

  // The local screen as UTF-8 text, one line per row, the PC character set shown as Unicode.
  std::string ScreenText();

 private:
  struct Devices;
  std::unique_ptr<Devices> devices_;
};

}  // namespace pc
