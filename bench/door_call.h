// The built door on a temporary BBS with a caller connected to PC_COM1=tcp-listen and the
// sysop's keys on a pipe: for the benchmarks that measure the door while it waits for its
// caller. The message has a pause in it, so the door waits there until the caller or the sysop
// answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/telnet_caller.h"

namespace bench_support {

inline constexpr auto kSafety = std::chrono::seconds(30);
inline constexpr char kPromptText[] = "Space to Resume";
inline constexpr char kGreeting[] = "This is Sysop, How can I help you?";

// The caller's line: what follows "tcp-listen:127.0.0.1:PORT" in PC_COM1 ("" for telnet,
// ",raw", ",raw,pace"), and the drop file's speed, which the door programs its UART to.
struct CallLine {
  std::string options;
  std::int32_t baudRate = 38400;
  bool captureOn = true;  // as the demo BBS has it: everything sent is copied to VQCAP1.CAP

  bool Raw() const { return options.find("raw") != std::string::npos; }
  testing_support::TelnetCaller::Mode CallerMode() const {
    return Raw() ? testing_support::TelnetCaller::Mode::kRaw
                 : testing_support::TelnetCaller::Mode::kTelnet;
  }
};

// The demo BBS's records, made by the record tool on a temporary drive C:, with the caller on
// the serial port instead of at the local console.
class CallerBbs {
 public:
  explicit CallerBbs(const CallLine& line = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumbrack-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    drive_ = pattern;
    std::filesystem::create_directory(Bbs());
    const std::string demo = std::string(LUMBRACK_SOURCE_DIR) + "/demo/";
    Tool({"make", "config", Bbs() + "/CONFIG.1"}, demo + "config.txt");
    Tool({"make", "drop", Bbs() + "/VQDOOR.1"}, demo + "drop.txt");
    Tool({"edit", Bbs() + "/VQDOOR.1", "localMode=false",
          "baudRate=" + std::to_string(line.baudRate),
          std::string("captureOn=") + (line.captureOn ? "true" : "false")},
         "/dev/null");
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

  // The drop file as the record tool shows it ("carrierLost=true" and the like, a line each).
  std::string DropText() const {
    const std::string command =
        std::string(LUMBRACK_RECORDS_BINARY) + " dump drop '" + Bbs() + "/VQDOOR.1'";
    FILE* dump = popen(command.c_str(), "r");
    if (dump == nullptr) throw std::runtime_error("failed: " + command);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, dump)) > 0;) {
      text.append(buffer, got);
    }
    if (pclose(dump) != 0) throw std::runtime_error("failed: " + command);
    return text;
  }

 private:
  void Tool(const std::vector<std::string>& arguments, const std::string& input) {
    std::string command = LUMBRACK_RECORDS_BINARY;
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " < '" + input + "' > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  std::string drive_;
};

// How a BBS starts the door for node 1 with its caller's line behind COM1, and the sysop's keys
// on `keys` when it names a pipe.
inline testing_support::DoorLaunch CallLaunch(const CallerBbs& bbs, std::uint16_t port,
                                              const CallLine& line, const std::string& keys = "") {
  testing_support::DoorLaunch launch;
  launch.environment = {"SYSTEM=C:\\BBS", "PC_DRIVE_C=" + bbs.Drive(),
                        "PC_COM1=tcp-listen:127.0.0.1:" + std::to_string(port) + line.options};
  if (!keys.empty()) launch.environment.push_back("PC_KEYS=" + keys);
  launch.directory = bbs.Bbs();
  return launch;
}

// One call: the door started, the caller connected and shown the door's screen up to the pause.
class DoorCall {
 public:
  explicit DoorCall(const CallLine& line = {})
      : line_(line), bbs_(line), door_(CallLaunch(bbs_, 0, line_, keys_.Path())) {
    // Port 0: the door listens on any free port and names it.
    const std::optional<std::uint16_t> port = door_.WaitUntilListening(kSafety);
    if (!port) throw std::runtime_error("the door does not listen: " + door_.Errors());
    caller_.emplace(*port, line_.CallerMode());
    if (!caller_->ReadUntilReceived(kPromptText, kSafety)) {
      throw std::runtime_error("the door never reached its pause");
    }
  }

  testing_support::TelnetCaller& caller() { return *caller_; }
  testing_support::DoorProcess& door() { return door_; }
  testing_support::KeyPipe& keys() { return keys_; }
  const CallerBbs& bbs() const { return bbs_; }

  // Enter at the pause, and the door's end; its exit code, or nothing when it hung.
  std::optional<int> Finish() {
    caller_->PressEnter();
    caller_->ReadToEnd(kSafety);
    return door_.Wait(kSafety);
  }

 private:
  CallLine line_;
  CallerBbs bbs_;
  testing_support::KeyPipe keys_;
  testing_support::DoorProcess door_;
  std::optional<testing_support::TelnetCaller> caller_;
};

// The caller dials until `door` listens, as soon as it does (rather than after the door's word on
// standard error); none when the door ended first or `safety` passed.
inline std::unique_ptr<testing_support::TelnetCaller> ConnectWhenListening(
    testing_support::DoorProcess& door, std::uint16_t port, const CallLine& line,
    std::chrono::seconds safety = kSafety) {
  const auto deadline = std::chrono::steady_clock::now() + safety;
  std::unique_ptr<testing_support::TelnetCaller> caller;
  while (!caller && !door.Ended() && std::chrono::steady_clock::now() < deadline) {
    try {
      caller = std::make_unique<testing_support::TelnetCaller>(port, line.CallerMode());
    } catch (const std::runtime_error&) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  return caller;
}

// When `door` ends, for the benchmarks that time an ending: seen within a millisecond while the
// caller's connection is open (the caller keeps reading meanwhile, as a terminal does), within
// tens of microseconds once it is closed. Nothing when the door is still running after `safety`.
inline std::optional<std::chrono::steady_clock::time_point> WhenDoorEnds(
    testing_support::DoorProcess& door, testing_support::TelnetCaller& caller,
    std::chrono::seconds safety = kSafety) {
  const auto deadline = std::chrono::steady_clock::now() + safety;
  while (!door.Ended()) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    if (!caller.Read(std::chrono::milliseconds(1))) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  return std::chrono::steady_clock::now();
}

}  // namespace bench_support
