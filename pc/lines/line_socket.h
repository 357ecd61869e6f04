// TCP lines to the caller: waiting for one caller, connecting out, and the line over a
// connected socket (also one a BBS hands down).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/base/result.h"
#include "pc/hardware/serial_line.h"
#include "pc/lines/stream_line.h"

namespace pc {

// A listening socket that lets exactly one caller in.
class TcpListener {
 public:
  // Port 0 takes any free port. Fails when the address cannot be had.
  static Result<std::unique_ptr<TcpListener>> Open(const std::string& host, std::uint16_t port);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  std::uint16_t Port() const { return port_; }
  // Waits for the caller and stops listening. Returns the connected socket, or fails; also
  // when `stop` turns true while it waits (checked whenever a signal comes, and before the
  // wait, so a signal that came just before it is not missed).
  Result<int> Accept(const std::function<bool()>& stop, int wake = -1);

 private:
  TcpListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}

  int fd_;
  std::uint16_t port_;
};

// Returns the connected socket, or fails.
Result<int> ConnectTcp(const std::string& host, std::uint16_t port);

// Takes over a connected socket. An `owned` one (a connection the door made) is shut down and
// closed at the end; one handed down is left open, its options as they were found.
std::unique_ptr<SerialLine> MakeSocketLine(EventLoop& loop, int socket, LineCoding coding,
                                           bool owned);

}  // namespace pc
