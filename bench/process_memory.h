// A running process's memory as the kernel counts it in /proc/PID/status: the resident set now
// (VmRSS) and its peak so far (VmHWM), in kilobytes. For the benchmarks that watch the door's
// memory while a caller pushes on it.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <optional>
#include <string>

namespace bench_support {

struct ProcessMemory {
  double peakKb = 0;      // VmHWM
  double residentKb = 0;  // VmRSS
};

// Nothing once the process has ended (a zombie has no memory lines left).
inline std::optional<ProcessMemory> ReadProcessMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  ProcessMemory memory;
  bool peak = false, resident = false;
  std::string name;
  while (status >> name) {
    if (name == "VmHWM:") peak = static_cast<bool>(status >> memory.peakKb);
    if (name == "VmRSS:") resident = static_cast<bool>(status >> memory.residentKb);
    std::getline(status, name);  // the rest of the line, "kB" or the value and its unit
  }
  if (!peak || !resident) return std::nullopt;
  return memory;
}

// How much the memory grew from `before` to `after`, in megabytes (a megabyte being 1024 kB, as
// the kernel counts).
inline double GrowthMb(double beforeKb, double afterKb) {
  return (afterKb - beforeKb) / 1024;
}

}  // namespace bench_support
