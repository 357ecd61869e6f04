// A door on a listening COM1 with its caller connected, as the end-to-end tests and the
// benchmarks use it: the caller's screen fed from the line into a real terminal emulator.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/bbs_folder.h"
#include "tests/support/door_process.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/vterm_screen.h"

namespace testing_support {

// Only a run that never gets there fails; nothing measures how fast it got there.
inline constexpr std::chrono::seconds kSessionSafety{30};

// The demo door's message around its pause, and the chat's greeting.
inline constexpr char kPromptText[] = "Space to Resume";
inline constexpr char kMessageBefore[] = "Welcome aboard! The kettle is on";
inline constexpr char kMessageAfter[] = " and the message base is yours.";
inline constexpr char kGreeting[] = "This is Sysop, How can I help you?";

// A caller of the demo kind: not in local mode, status bar on, a pause in the message.
inline void ArrangeCaller(BbsFolder& bbs) {
  bbs.drop.setUserName("Ada Quill");
  bbs.drop.setLocalMode(false);
  bbs.drop.setStatusBarOn(true);
  bbs.drop.setBaudRate(38400);
  bbs.message = std::string("Ada Quill\r\n") + kMessageBefore + "\x01" + kMessageAfter + "\r\n";
  bbs.Write();
}

// The door on a listening COM1 with its caller connected, the caller's screen fed from the line.
class CallerSession {
 public:
  // `environment` adds to the door's ("NAME=value"); `terminal`, a pseudo-terminal's slave, is
  // the door's own terminal (DoorLaunch::terminal).
  CallerSession(const BbsFolder& bbs, const std::string& lineOptions,
                const std::string& keyScript = "", const std::vector<std::string>& environment = {},
                int terminal = -1)
      : door_(Launch(bbs, lineOptions, keyScript, environment, terminal)) {
    const std::optional<std::uint16_t> port = door_.WaitUntilListening(kSessionSafety);
    if (!port) throw std::runtime_error("the door does not listen: " + door_.Errors());
    const bool raw = lineOptions.find("raw") != std::string::npos;
    caller_.emplace(*port, raw ? TelnetCaller::Mode::kRaw : TelnetCaller::Mode::kTelnet);
    caller_->onData = [this](std::string_view data) { screen_.Feed(data); };
  }

  TelnetCaller& caller() { return *caller_; }
  DoorProcess& door() { return door_; }
  VtermScreen& screen() { return screen_; }

  bool ScreenShows(const std::string& text) const {
    return screen_.Text().find(text) != std::string::npos;
  }
  bool ReadUntilShown(const std::string& text) {
    return caller_->ReadUntil([&] { return ScreenShows(text); }, kSessionSafety);
  }

 private:
  static DoorLaunch Launch(const BbsFolder& bbs, const std::string& lineOptions,
                           const std::string& keyScript,
                           const std::vector<std::string>& environment, int terminal) {
    DoorLaunch launch;
    launch.environment = bbs.Environment();
    launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
    // Port 0: the door listens on any free port and names it.
    launch.environment.push_back("PC_COM1=tcp-listen:127.0.0.1:0" + lineOptions);
    if (!keyScript.empty()) launch.environment.push_back("PC_KEYS=" + keyScript);
    launch.directory = bbs.BbsPath();
    launch.terminal = terminal;
    if (terminal >= 0) launch.environment.push_back("TERM=xterm-256color");
    return launch;
  }

  DoorProcess door_;
  VtermScreen screen_;
  std::optional<TelnetCaller> caller_;
};

}  // namespace testing_support
