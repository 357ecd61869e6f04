// The sysop's terminal as the emulated PC's screen and keyboard: shows text video memory through
// ncursesw, on a terminal of any size (see ScreenView), and puts the sysop's keys into the BIOS
// keyboard buffer; keys typed faster than the buffer takes them wait here, in order. The door
// runs it on its own machine, lumbrack-console on its copy of a door's screen.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pc/hardware/display.h"
#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/video_memory.h"
#include "pc/hardware/video_state.h"

namespace pc {

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(VideoMemory& memory, VideoState& state, KeyboardBuffer& keyboard, int inputFd = 0,
                  int outputFd = 1);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Takes the terminal and starts the display thread, which from then on makes every ncurses
  // call. An error text when the terminal cannot be used.
  Result<void> Start() override;
  void Stop() override;
  void Beep() override;

 private:
  struct Terminal;  // the ncurses side, kept out of this header

  void Run();  // the display thread

  void LeaveFinalScreen();  // after the terminal is given back

  VideoMemory& memory_;
  VideoState& state_;
  KeyboardBuffer& keyboard_;
  const int inputFd_;
  const int outputFd_;

  std::mutex lifecycle_;  // Start and Stop may come from different ways out
  std::unique_ptr<Terminal> terminal_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> beepWanted_{false};
};

}  // namespace pc
