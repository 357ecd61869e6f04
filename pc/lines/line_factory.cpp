/*
 * Picks the way to the caller by the configured kind and returns one line, or the error of the
 * step that failed. Sockets made here, by listening or connecting out, belong to the line, which
 * closes them; a descriptor handed in stays open. Connecting and waiting block the calling thread,
 * so a network line exists only once its connection does.
 */
#include "pc/lines/line_factory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "pc/lines/line_socket.h"
#include "pc/lines/line_stdio.h"
#include "pc/lines/line_tty.h"
#include "pc/lines/stream_line.h"

namespace pc {
namespace {

LineCoding CodingOf(const ComPortConfig& config) {
  return {config.telnet, config.utf8, false};
}

using LineResult = Result<std::unique_ptr<SerialLine>>;

LineResult ListenForCaller(const ComPortConfig& config, const LineHost& host) {
  auto listener = TcpListener::Open(config.host, config.port);
  if (!listener) return Unexpected(listener.error());
  // Printed before the wait, which may be long. The port comes from the listener, not the config:
  // with port 0 configured, it is the one the system picked.
  std::fprintf(stderr, "waiting for a caller on %s:%u\n", config.host.c_str(),
               static_cast<unsigned>((*listener)->Port()));
  std::fflush(stderr);
  const Result<int> caller = (*listener)->Accept(host.stop, host.wake);
  if (!caller) return Unexpected(caller.error());
  return MakeSocketLine(host.loop, *caller, CodingOf(config), true);
}

// A descriptor handed down: the BBS keeps its own copy and gets the caller back afterwards, so
// the line leaves it open and as it was found.
LineResult TakeDescriptor(const ComPortConfig& config, const LineHost& host) {
  // fstat also fills in the mode that the choice below rests on.
  struct stat status {};
  if (fcntl(config.fd, F_GETFD) < 0 || fstat(config.fd, &status) != 0) {
    return Fail("fd:" + std::to_string(config.fd) + " is not an open descriptor");
  }
  if (S_ISSOCK(status.st_mode)) {
    return MakeSocketLine(host.loop, config.fd, CodingOf(config), false);
  }
  // Only a terminal has settings to change; pipes and files fall through to one descriptor serving
  // as both ends.
  if (isatty(config.fd)) return MakeTtyLine(host.loop, config.fd, CodingOf(config), false);
  // A pipe or a file both ways: plain bytes.
  return LineResult(std::make_unique<StreamLine>(host.loop,
                                                 StreamEnds{config.fd, config.fd, false, false},
                                                 StreamOptions{CodingOf(config), {}}));
}

}  // namespace

LineResult OpenSerialLine(const ComPortConfig& config, const LineHost& host) {
  switch (config.kind) {
    case LineKind::kTcpListen:
      return ListenForCaller(config, host);
    case LineKind::kTcp: {
      const Result<int> fd = ConnectTcp(config.host, config.port);
      if (!fd) return Unexpected(fd.error());
      return MakeSocketLine(host.loop, *fd, CodingOf(config), true);
    }
    case LineKind::kFd:
      return TakeDescriptor(config, host);
    case LineKind::kStdio:
      return OpenStdioLine(host.loop, CodingOf(config));
    case LineKind::kTty:
      return OpenTtyLine(host.loop, config.path, CodingOf(config));
    // Neither kind names anything to open, so both end in the failure below.
    case LineKind::kNone:
    case LineKind::kSupplied:
      break;
  }
  return Fail("this COM port has no line to open");
}

}  // namespace pc
