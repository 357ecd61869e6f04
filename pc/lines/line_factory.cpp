#include "pc/lines/line_factory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "pc/lines/line_socket.h"
#include "pc/lines/line_stdio.h"
#include "pc/lines/line_tty.h"
#include "pc/lines/stream_line.h"

namespace pc {
namespace {

LineCoding CodingOf(const ComPortConfig& config) {
  return {config.telnet, config.utf8, false};
}

std::unique_ptr<SerialLine> ListenForCaller(const ComPortConfig& config, const LineHost& host,
                                            std::string& error) {
  auto listener = TcpListener::Open(config.host, config.port, error);
  if (!listener) return nullptr;
  std::fprintf(stderr, "waiting for a caller on %s:%u\n", config.host.c_str(),
               static_cast<unsigned>(listener->Port()));
  std::fflush(stderr);
  const int caller = listener->Accept(host.stop, error);
  if (caller < 0) return nullptr;
  return MakeSocketLine(host.loop, caller, CodingOf(config), true);
}

// A descriptor handed down: the BBS keeps its own copy and gets the caller back afterwards, so
// the line leaves it open and as it was found.
std::unique_ptr<SerialLine> TakeDescriptor(const ComPortConfig& config, const LineHost& host,
                                           std::string& error) {
  struct stat status {};
  if (fcntl(config.fd, F_GETFD) < 0 || fstat(config.fd, &status) != 0) {
    error = "fd:" + std::to_string(config.fd) + " is not an open descriptor";
    return nullptr;
  }
  if (S_ISSOCK(status.st_mode))
    return MakeSocketLine(host.loop, config.fd, CodingOf(config), false);
  if (isatty(config.fd)) return MakeTtyLine(host.loop, config.fd, CodingOf(config), false);
  // A pipe or a file both ways: plain bytes.
  return std::make_unique<StreamLine>(host.loop, StreamEnds{config.fd, config.fd, false, false},
                                      StreamOptions{CodingOf(config), {}});
}

std::unique_ptr<SerialLine> OpenLine(const ComPortConfig& config, const LineHost& host,
                                     std::string& error) {
  switch (config.kind) {
    case LineKind::kTcpListen:
      return ListenForCaller(config, host, error);
    case LineKind::kTcp: {
      const int fd = ConnectTcp(config.host, config.port, error);
      if (fd < 0) return nullptr;
      return MakeSocketLine(host.loop, fd, CodingOf(config), true);
    }
    case LineKind::kFd:
      return TakeDescriptor(config, host, error);
    case LineKind::kStdio:
      return OpenStdioLine(host.loop, CodingOf(config));
    case LineKind::kTty:
      return OpenTtyLine(host.loop, config.path, CodingOf(config), error);
    case LineKind::kNone:
    case LineKind::kSupplied:
      break;
  }
  error = "this COM port has no line to open";
  return nullptr;
}

}  // namespace

std::unique_ptr<SerialLine> OpenSerialLine(const ComPortConfig& config, const LineHost& host,
                                           std::string& error) {
  try {
    return OpenLine(config, host, error);
  } catch (const std::exception& e) {
    error = std::string("cannot start the line: ") + e.what();
    return nullptr;
  }
}

}  // namespace pc
