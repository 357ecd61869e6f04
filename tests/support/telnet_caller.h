// A caller on a loopback TCP connection to the door, as a telnet client or a raw one: it
// connects, answers the door's option negotiation the way a real client does (agrees to the
// door's echo, go-ahead suppression and binary, refuses everything else), collects the bytes
// the door sends and types keys back.
//
// Header-only, so the benchmarks use the same caller as the tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testing_support {

class TelnetCaller {
 public:
  enum class Mode { kTelnet, kRaw };

  static constexpr std::uint8_t kIac = 255;
  static constexpr std::uint8_t kDont = 254;
  static constexpr std::uint8_t kDo = 253;
  static constexpr std::uint8_t kWont = 252;
  static constexpr std::uint8_t kWill = 251;
  static constexpr std::uint8_t kSb = 250;
  static constexpr std::uint8_t kSe = 240;
  static constexpr std::uint8_t kBinary = 0;
  static constexpr std::uint8_t kEcho = 1;
  static constexpr std::uint8_t kSuppressGoAhead = 3;

  TelnetCaller(std::uint16_t port, Mode mode) : mode_(mode) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd_ >= 0) close(fd_);
      throw std::runtime_error("cannot connect to the door on port " + std::to_string(port));
    }
    // Keys go out one at a time, as a person types them.
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~TelnetCaller() { HangUp(); }
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  // Called with each piece of the door's data (negotiation taken out) as it arrives.
  std::function<void(std::string_view)> onData;

  // Reads what arrives within `wait`; false once the door has closed the connection.
  bool Read(std::chrono::milliseconds wait) {
    if (fd_ < 0 || closed_) return false;
    pollfd ready{fd_, POLLIN, 0};
    const int n = poll(&ready, 1, static_cast<int>(wait.count()));
    if (n <= 0) return true;
    std::array<char, 65536> buffer;
    const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
    if (got > 0) {
      Take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      closed_ = true;
    }
    return !closed_;
  }

  // Reads until `done` holds, the door closes the line, or `safety` passes (a hang, not a slow
  // pass). Returns whether `done` held.
  bool ReadUntil(const std::function<bool()>& done, std::chrono::seconds safety) {
    const auto deadline = std::chrono::steady_clock::now() + safety;
    while (!done()) {
      if (closed_ || std::chrono::steady_clock::now() > deadline) return false;
      Read(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool ReadUntilReceived(std::string_view text, std::chrono::seconds safety) {
    return ReadUntil([&] { return received_.find(text) != std::string::npos; }, safety);
  }
  // Reads until the door closes the connection; false when it is still open after `safety`.
  bool ReadToEnd(std::chrono::seconds safety) {
    const auto deadline = std::chrono::steady_clock::now() + safety;
    while (Read(std::chrono::milliseconds(20))) {
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  }

  // The caller types: bytes as they are (a 255 doubled on a telnet line).
  void Type(std::string_view text) {
    std::string wire;
    for (const char c : text) {
      wire += c;
      if (mode_ == Mode::kTelnet && static_cast<std::uint8_t>(c) == kIac) wire += c;
    }
    SendWire(wire);
  }
  // Enter: CR, and outside binary mode the NUL a telnet client puts after it.
  void PressEnter() {
    SendWire(mode_ == Mode::kTelnet && !weUse_[kBinary] ? std::string_view("\r\0", 2)
                                                        : std::string_view("\r"));
  }

  // Closes the connection: the caller has hung up.
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // The connection dropped rather than closed (a reset), as when the caller's link goes or its
  // client is killed with bytes unread: the door learns of it at once, even behind a backlog
  // that a closing caller's last bytes would have to wait for.
  void Drop() {
    if (fd_ >= 0) {
      const linger abort{1, 0};
      setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    HangUp();
  }

  bool Closed() const { return closed_; }
  // The caller's end of the connection, for a test that pushes on it by itself.
  int Socket() const { return fd_; }
  // The door's data so far, negotiation taken out.
  const std::string& Received() const { return received_; }
  // Everything that came over the wire.
  const std::string& Wire() const { return wire_; }
  // The options both ends agreed on: the door's (it WILL) and ours (we WILL).
  bool DoorUses(std::uint8_t option) const { return doorUses_[option]; }
  bool WeUse(std::uint8_t option) const { return weUse_[option]; }

 private:
  enum class State { kData, kCommand, kOption, kSub, kSubCommand };

  void SendWire(std::string_view bytes) {
    if (fd_ < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;  // the door is gone; what was typed is lost, as on a real line
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void Take(std::string_view bytes) {
    wire_.append(bytes);
    if (mode_ == Mode::kRaw) {
      Deliver(std::string(bytes));
      return;
    }
    std::string data;
    for (const char c : bytes) {
      const auto byte = static_cast<std::uint8_t>(c);
      switch (state_) {
        case State::kData:
          if (byte == kIac) {
            state_ = State::kCommand;
          } else {
            data += c;
          }
          break;
        case State::kCommand:
          if (byte == kIac) {
            data += c;
            state_ = State::kData;
          } else if (byte == kSb) {
            state_ = State::kSub;
          } else if (byte >= kWill) {
            verb_ = byte;
            state_ = State::kOption;
          } else {
            state_ = State::kData;
          }
          break;
        case State::kOption:
          Answer(verb_, byte);
          state_ = State::kData;
          break;
        case State::kSub:
          if (byte == kIac) state_ = State::kSubCommand;
          break;
        case State::kSubCommand:
          state_ = byte == kSe ? State::kData : State::kSub;
          break;
      }
    }
    Deliver(data);
  }

  void Deliver(const std::string& data) {
    if (data.empty()) return;
    received_ += data;
    if (onData) onData(data);
  }

  // A client answers a change of state only, so two ends never answer each other for ever.
  void Answer(std::uint8_t verb, std::uint8_t option) {
    const bool aboutDoor = verb == kWill || verb == kWont;
    const bool on = verb == kWill || verb == kDo;
    const bool wanted = aboutDoor
                            ? (option == kEcho || option == kSuppressGoAhead || option == kBinary)
                            : (option == kSuppressGoAhead || option == kBinary);
    bool& state = aboutDoor ? doorUses_[option] : weUse_[option];
    const std::uint8_t yes = aboutDoor ? kDo : kWill;
    const std::uint8_t no = aboutDoor ? kDont : kWont;
    if (on && wanted) {
      if (!state) SendCommand(yes, option);
      state = true;
    } else if (on) {
      SendCommand(no, option);
    } else if (state) {
      state = false;
      SendCommand(no, option);
    }
  }

  void SendCommand(std::uint8_t verb, std::uint8_t option) {
    const char command[] = {static_cast<char>(kIac), static_cast<char>(verb),
                            static_cast<char>(option)};
    SendWire(std::string_view(command, sizeof command));
  }

  Mode mode_;
  int fd_ = -1;
  bool closed_ = false;
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::array<bool, 256> doorUses_{};
  std::array<bool, 256> weUse_{};
  std::string received_;
  std::string wire_;
};

}  // namespace testing_support
