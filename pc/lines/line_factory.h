// Opens the real line behind a COM port: connects, listens for the caller, or takes over a
// descriptor, as the port's configuration says.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/base/result.h"
#include "pc/hardware/serial_line.h"
#include "pc/host/event_loop.h"
#include "pc/lines/com_port_config.h"

namespace pc {

// What a line needs of the machine it is opened for.
struct LineHost {
  EventLoop& loop;             // serves the line's descriptors
  std::function<bool()> stop;  // true once a signal asks the program to end
  int wake = -1;               // made readable by the signals `stop` looks for; -1 for none
};

// kTcpListen waits here until its one caller has connected or `host.stop` says to give up.
// Fails (in one line, for the sysop) when the line cannot be opened. Not for kNone.
Result<std::unique_ptr<SerialLine>> OpenSerialLine(const ComPortConfig& config,
                                                   const LineHost& host);

}  // namespace pc
