/*
 * Builds one line from two descriptors, choosing socket or plain reads and writes, and switches a
 * terminal to raw mode first.
 */
#include "pc/lines/line_stdio.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "pc/lines/stream_line.h"

namespace pc {
namespace {

bool IsSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

std::unique_ptr<SerialLine> OpenStdioLine(EventLoop& loop, LineCoding coding) {
  // One flag covers both ends: with a socket in and a pipe out, send would fail on the pipe, while
  // read and write work on both.
  const bool socket = IsSocket(STDIN_FILENO) && IsSocket(STDOUT_FILENO);
  StreamOptions options{coding, {}};
  if (isatty(STDIN_FILENO)) {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios raw = saved;
      cfmakeraw(&raw);
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      // Captured by value, since it runs after this function has returned.
      options.transport.handBack = [saved] { tcsetattr(STDIN_FILENO, TCSANOW, &saved); };
    }
  }
  return std::make_unique<StreamLine>(loop, StreamEnds{STDIN_FILENO, STDOUT_FILENO, socket, false},
                                      options);
}

}  // namespace pc
