// The caller on standard input and output, as a BBS that pipes a door or an inetd-style
// service gives it. End of input is the hang-up.
#pragma once

#include <memory>

#include "pc/line_stream.h"
#include "pc/serial_line.h"

namespace pc {

// A terminal on stdin is put in raw mode for the run and given back as it was.
std::unique_ptr<SerialLine> OpenStdioLine(LineCoding coding);

}  // namespace pc
