// Every service the program may use, and the program's entry point.
#pragma once

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/port_io.h"
#include "platform/process.h"

namespace platform {

struct Platform {
  PortIo& ports;
  Cpu& cpu;
  Memory& memory;
  Bios& bios;
  Files& files;
  Process& process;
  Heap& heap;
  Console& console;
};

// Defined by the program: its main line. It ends by returning (exit code 0) or through
// Process::Exit.
void ProgramMain(Platform& platform);

}  // namespace platform
