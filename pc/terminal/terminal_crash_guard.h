// Gives the sysop's terminal back when the program dies of a fatal signal (a crash, an abort,
// or any signal whose default is to end the process and that the machine does not handle,
// such as SIGUSR1 or SIGALRM), so the shell is not left in raw mode on the alternate screen. There
// is one sysop terminal, so one guard for the process.
#pragma once

#include <termios.h>

#include <string_view>

namespace pc {

// From now on those signals first put back `saved` on `inputFd`, write
// `resetText` (leave the alternate screen, show the cursor, plain attributes) to `outputFd`, and
// then go on as they would have without this guard. `resetText` is cut at 255 bytes.
void ArmTerminalCrashGuard(int inputFd, int outputFd, const termios& saved,
                           std::string_view resetText);
// The terminal was given back the normal way; the signals are as they were before.
void DisarmTerminalCrashGuard();

}  // namespace pc
