// The built door on a temporary BBS with a telnet caller connected to PC_COM1=tcp-listen and
// the sysop's keys on a pipe: for the benchmarks that measure the door while it waits for its
// caller. The message has a pause in it, so the door waits there until the caller or the sysop
// answers.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/telnet_caller.h"

namespace bench_support {

inline constexpr auto kSafety = std::chrono::seconds(30);
inline constexpr char kPromptText[] = "Space to Resume";
inline constexpr char kGreeting[] = "This is Sysop, How can I help you?";

// The demo BBS's records, made by the record tool on a temporary drive C:, with the caller on
// the serial port instead of at the local console.
class CallerBbs {
 public:
  CallerBbs() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumbrack-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    drive_ = pattern;
    std::filesystem::create_directory(Bbs());
    const std::string demo = std::string(LUMBRACK_SOURCE_DIR) + "/demo/";
    Tool({"make", "config", Bbs() + "/CONFIG.1"}, demo + "config.txt");
    Tool({"make", "drop", Bbs() + "/VQDOOR.1"}, demo + "drop.txt");
    Tool({"edit", Bbs() + "/VQDOOR.1", "localMode=false", "baudRate=38400"}, "/dev/null");
    std::filesystem::copy_file(demo + "kelvo.src", Bbs() + "/kelvo.src");
  }
  ~CallerBbs() {
    std::error_code ignored;
    std::filesystem::remove_all(drive_, ignored);
  }
  CallerBbs(const CallerBbs&) = delete;
  CallerBbs& operator=(const CallerBbs&) = delete;

  std::string Bbs() const { return drive_ + "/BBS"; }
  std::string Drive() const { return drive_; }

 private:
  void Tool(const std::vector<std::string>& arguments, const std::string& input) {
    std::string command = LUMBRACK_RECORDS_BINARY;
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " < '" + input + "' > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  std::string drive_;
};

// One call: the door started, the caller connected and shown the door's screen up to the pause.
class DoorCall {
 public:
  DoorCall()
      : port_(testing_support::FreeLoopbackPort()), door_(Launch(bbs_, port_, keys_.Path())) {
    if (!door_.WaitUntilListening(kSafety)) {
      throw std::runtime_error("the door does not listen: " + door_.Errors());
    }
    caller_.emplace(port_, testing_support::TelnetCaller::Mode::kTelnet);
    if (!caller_->ReadUntilReceived(kPromptText, kSafety)) {
      throw std::runtime_error("the door never reached its pause");
    }
  }

  testing_support::TelnetCaller& caller() { return *caller_; }
  testing_support::DoorProcess& door() { return door_; }
  testing_support::KeyPipe& keys() { return keys_; }

  // Enter at the pause, and the door's end; its exit code, or nothing when it hung.
  std::optional<int> Finish() {
    caller_->PressEnter();
    caller_->ReadToEnd(kSafety);
    return door_.Wait(kSafety);
  }

 private:
  static testing_support::DoorLaunch Launch(const CallerBbs& bbs, std::uint16_t port,
                                            const std::string& keys) {
    testing_support::DoorLaunch launch;
    launch.environment = {"SYSTEM=C:\\BBS", "PC_DRIVE_C=" + bbs.Drive(),
                          "PC_COM1=tcp-listen:127.0.0.1:" + std::to_string(port),
                          "PC_KEYS=" + keys};
    launch.directory = bbs.Bbs();
    return launch;
  }

  CallerBbs bbs_;
  testing_support::KeyPipe keys_;
  std::uint16_t port_;
  testing_support::DoorProcess door_;
  std::optional<testing_support::TelnetCaller> caller_;
};

}  // namespace bench_support
