// A door on a listening COM1 with its caller connected, as the end-to-end tests and the
// benchmarks use it: the caller's screen fed from the line into a real terminal emulator.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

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
  // `terminal`: a pseudo-terminal's slave as the door's own terminal (DoorLaunch::terminal).
  CallerSession(const BbsFolder& bbs, const std::string& lineOptions,
                const std::string& keyScript = "", int terminal = -1)
      : terminal_(terminal) {
    // The free port may be taken by someone else before the door binds it: then another one.
    for (int attempt = 0;; ++attempt) {
      port_ = testing_support::FreeLoopbackPort();
      door_.emplace(Launch(bbs, lineOptions, keyScript));
      if (door_->WaitUntilListening(kSessionSafety)) break;
      if (attempt == kPortAttempts - 1) {
        throw std::runtime_error("the door does not listen: " + door_->Errors());
      }
      door_.reset();
    }
    const bool raw = lineOptions.find("raw") != std::string::npos;
    caller_.emplace(port_, raw ? TelnetCaller::Mode::kRaw : TelnetCaller::Mode::kTelnet);
    caller_->onData = [this](std::string_view data) { screen_.Feed(data); };
  }

  TelnetCaller& caller() { return *caller_; }
  DoorProcess& door() { return *door_; }
  VtermScreen& screen() { return screen_; }

  bool ScreenShows(const std::string& text) const {
    return screen_.Text().find(text) != std::string::npos;
  }
  bool ReadUntilShown(const std::string& text) {
    return caller_->ReadUntil([&] { return ScreenShows(text); }, kSessionSafety);
  }

 private:
  DoorLaunch Launch(const BbsFolder& bbs, const std::string& lineOptions,
                    const std::string& keyScript) const {
    DoorLaunch launch;
    launch.environment = bbs.Environment();
    launch.environment.push_back("PC_COM1=tcp-listen:127.0.0.1:" + std::to_string(port_) +
                                 lineOptions);
    if (!keyScript.empty()) launch.environment.push_back("PC_KEYS=" + keyScript);
    launch.directory = bbs.BbsPath();
    launch.terminal = terminal_;
    if (terminal_ >= 0) launch.environment.push_back("TERM=xterm-256color");
    return launch;
  }

  static constexpr int kPortAttempts = 3;

  int terminal_ = -1;
  std::uint16_t port_ = 0;
  std::optional<DoorProcess> door_;
  VtermScreen screen_;
  std::optional<TelnetCaller> caller_;
};

}  // namespace testing_support
