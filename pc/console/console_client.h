// The console program's side of the console socket: attaches to a door, keeps a copy of the
// door's screen for a front end to show, and sends the door the keys the front end puts into
// the copy's keyboard. Ctrl-] is the console's own key: it detaches, and the door runs on.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "pc/base/result.h"
#include "pc/hardware/display.h"
#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/video_memory.h"
#include "pc/hardware/video_state.h"

namespace pc::console {

class ConsoleConnection;

class ConsoleClient {
 public:
  // Keys the door has not taken yet; past this many, a key is lost with a beep.
  static constexpr std::size_t kMostWaitingKeys = 4096;
  static constexpr KeyStroke kDetachKey{0x1D, 0x1B};  // Ctrl-]

  ConsoleClient();
  ~ConsoleClient();
  ConsoleClient(const ConsoleClient&) = delete;
  ConsoleClient& operator=(const ConsoleClient&) = delete;

  // Connects to the door at `path` and exchanges hellos, waiting at most `patience` for the
  // door's; fails with the reason when it cannot. The copy then has the door's rows and adapter.
  Result<void> Attach(const std::string& path, std::chrono::milliseconds patience);

  // The copy of the door's screen and the keyboard a front end puts the sysop's keys into.
  VideoMemory& Video() { return video_; }
  VideoState& VideoHardware() { return state_; }
  KeyboardBuffer& Keyboard() { return keyboard_; }

  enum class End {
    kDetached,     // the sysop pressed Ctrl-]
    kGoodbye,      // the door ended the connection and said why
    kInterrupted,  // `interruptFd` became readable
    kLost,         // the connection broke, or the door broke the protocol
  };
  struct Outcome {
    End end;
    std::string text;  // the door's reason, or what went wrong
  };
  // Serves the connection until one of the ends. `display` gets the door's beeps, and those of
  // keys lost past kMostWaitingKeys.
  Outcome Run(Display& display, int interruptFd);

 private:
  // Takes the keys the front end has put in, up to Ctrl-]; true when the sysop asked to detach.
  bool TakeKeys(Display& display);
  void SendWaitingKeys();
  // The connection is ending: the rest of what the door sent is read for its goodbye.
  Outcome LastWords();

  VideoMemory video_;
  VideoState state_;
  KeyboardBuffer keyboard_;
  int keyWakeFd_ = -1;  // an eventfd, made by Attach: the front end has put a key in
  std::unique_ptr<ConsoleConnection> connection_;
  std::deque<KeyStroke> waitingKeys_;
};

}  // namespace pc::console
