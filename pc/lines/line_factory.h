// Opens the real line behind a COM port: connects, listens for the caller, or takes over a
// descriptor, as the port's configuration says.
#pragma once

#include <memory>
#include <string>

#include "pc/hardware/serial_line.h"
#include "pc/lines/com_port_config.h"

namespace pc {

// kTcpListen waits here until its one caller has connected. Returns nullptr and sets `error`
// (one line, for the sysop) when the line cannot be opened. Not for kNone or kMemory.
std::unique_ptr<SerialLine> OpenSerialLine(const ComPortConfig& config, std::string& error);

}  // namespace pc
