// The caller on standard input and output, as a BBS that pipes a door or an inetd-style
// service gives it. End of input is the hang-up.
#pragma once

#include <memory>

#include "pc/hardware/serial_line.h"
#include "pc/lines/stream_line.h"

namespace pc {

// A terminal on stdin is put in raw mode for the run and given back as it was; the
// descriptors stay open at the end, as they were handed down.
std::unique_ptr<SerialLine> OpenStdioLine(EventLoop& loop, LineCoding coding);

}  // namespace pc
