// A running process's memory as the kernel counts it in /proc/PID/status: the resident set now
// (VmRSS) and its peak so far (VmHWM), in kilobytes. For the benchmarks that watch the door's
// memory while a caller pushes on it.
#pragma once

#include <benchmark/benchmark.h>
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

// How much a process's memory grows over a stretch: read at the start and at Measure(), reported
// in megabytes of 1024 kB as hwm_growth_MB and rss_growth_MB.
class MemoryGrowth {
 public:
  explicit MemoryGrowth(pid_t pid) : pid_(pid), before_(ReadProcessMemory(pid)) {}

  void Measure() { after_ = ReadProcessMemory(pid_); }
  // False, and the benchmark skipped, when the process ended before either reading.
  bool Report(benchmark::State& state) const {
    if (!before_ || !after_) {
      state.SkipWithError("the door ended before its memory was read");
      return false;
    }
    state.counters["hwm_growth_MB"] = (after_->peakKb - before_->peakKb) / 1024;
    state.counters["rss_growth_MB"] = (after_->residentKb - before_->residentKb) / 1024;
    return true;
  }

 private:
  pid_t pid_;
  std::optional<ProcessMemory> before_;
  std::optional<ProcessMemory> after_;
};

}  // namespace bench_support
