// The sysop's console on a Unix socket (PC_CONSOLE=socket:PATH): the door runs as if headless
// and serves its screen and keyboard to a console program (lumbrack-console) that attaches, as
// often as one comes and goes. One console at a time: one that attaches while another is
// attached takes over, and the other is told so. Nothing a console does or fails to do holds
// the door up: screens go out only as fast as the console takes them (always the latest), and
// its keys wait here, in order and bounded, for room in the BIOS buffer.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "pc/console/console_socket.h"
#include "pc/hardware/display.h"
#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/video_memory.h"
#include "pc/hardware/video_state.h"

namespace pc::console {

class ConsoleServer final : public Display {
 public:
  // Serves the socket `listener` listens on (made before the machine, so that a path the door
  // cannot have stops it before it waits for a caller).
  ConsoleServer(ConsoleListener listener, VideoMemory& memory, VideoState& state,
                KeyboardBuffer& keyboard);
  ~ConsoleServer() override;
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Starts serving the socket on a thread of its own.
  Result<void> Start() override;
  // Sends an attached console the final screen, tells it the door has ended, and removes the
  // socket.
  void Stop() override;
  void Beep() override;

 private:
  class Service;  // the serving thread's side

  VideoMemory& memory_;
  VideoState& state_;
  KeyboardBuffer& keyboard_;

  std::mutex lifecycle_;  // Start and Stop may come from different ways out
  ConsoleListener listener_;
  int wakeFd_ = -1;  // an eventfd: Stop and Beep wake the thread
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> beepWanted_{false};
};

}  // namespace pc::console
