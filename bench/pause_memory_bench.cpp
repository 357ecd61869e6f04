// Memory of the door waiting at its pause with a telnet caller connected, a second after the
// caller has the whole screen: VmHWM, the peak resident set so far (hwm_MB), and VmRSS now
// (rss_MB), the largest over three fresh calls. Target: hwm_MB under 6.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bench/door_call.h"
#include "bench/process_memory.h"

namespace {

constexpr auto kSettle = std::chrono::seconds(1);

void BM_PauseMemory(benchmark::State& state) {
  bench_support::ProcessMemory largest;
  for (auto _ : state) {
    bench_support::DoorCall call;
    std::this_thread::sleep_for(kSettle);
    const auto memory = bench_support::ReadProcessMemory(call.door().Pid());
    if (!memory || call.Finish() != 0) {
      state.SkipWithError("the door did not wait at its pause and end with exit code 0");
      return;
    }
    largest.peakKb = std::max(largest.peakKb, memory->peakKb);
    largest.residentKb = std::max(largest.residentKb, memory->residentKb);
  }
  state.counters["hwm_MB"] = largest.peakKb / 1024;
  state.counters["rss_MB"] = largest.residentKb / 1024;
}

BENCHMARK(BM_PauseMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
