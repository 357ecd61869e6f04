#include "pc/lines/line_factory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "pc/lines/line_socket.h"
#include "pc/lines/line_stdio.h"
#include "pc/lines/line_stream.h"
#include "pc/lines/line_tty.h"

namespace pc {
namespace {

LineCoding CodingOf(const ComPortConfig& config) {
  return {config.telnet, config.utf8};
}

std::unique_ptr<SerialLine> ListenForCaller(const ComPortConfig& config, std::string& error) {
  auto listener = TcpListener::Open(config.host, config.port, error);
  if (!listener) return nullptr;
  std::fprintf(stderr, "waiting for a caller on %s:%u\n", config.host.c_str(),
               static_cast<unsigned>(listener->Port()));
  std::fflush(stderr);
  const int caller = listener->Accept(error);
  if (caller < 0) return nullptr;
  return MakeSocketLine(caller, CodingOf(config));
}

std::unique_ptr<SerialLine> TakeDescriptor(const ComPortConfig& config, std::string& error) {
  struct stat status {};
  if (fcntl(config.fd, F_GETFD) < 0 || fstat(config.fd, &status) != 0) {
    error = "fd:" + std::to_string(config.fd) + " is not an open descriptor";
    return nullptr;
  }
  fcntl(config.fd, F_SETFD, FD_CLOEXEC);  // the line is ours now, not a child's
  if (S_ISSOCK(status.st_mode)) return MakeSocketLine(config.fd, CodingOf(config));
  if (isatty(config.fd)) return MakeTtyLine(config.fd, CodingOf(config));
  // A pipe or a file both ways: plain bytes.
  return std::make_unique<StreamLine>(StreamEnds{config.fd, config.fd, false, true},
                                      StreamOptions{CodingOf(config), {}});
}

std::unique_ptr<SerialLine> OpenLine(const ComPortConfig& config, std::string& error) {
  switch (config.kind) {
    case LineKind::kTcpListen:
      return ListenForCaller(config, error);
    case LineKind::kTcp: {
      const int fd = ConnectTcp(config.host, config.port, error);
      if (fd < 0) return nullptr;
      return MakeSocketLine(fd, CodingOf(config));
    }
    case LineKind::kFd:
      return TakeDescriptor(config, error);
    case LineKind::kStdio:
      return OpenStdioLine(CodingOf(config));
    case LineKind::kTty:
      return OpenTtyLine(config.path, CodingOf(config), error);
    case LineKind::kNone:
    case LineKind::kMemory:
      break;
  }
  error = "this COM port has no line to open";
  return nullptr;
}

}  // namespace

std::unique_ptr<SerialLine> OpenSerialLine(const ComPortConfig& config, std::string& error) {
  try {
    return OpenLine(config, error);
  } catch (const std::exception& e) {
    error = std::string("cannot start the line: ") + e.what();
    return nullptr;
  }
}

}  // namespace pc
