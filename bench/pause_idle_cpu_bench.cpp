// CPU of the door while it waits at a pause with a telnet caller connected: the door process's
// CPU time (all its threads) over ten seconds of waiting, as a share of one core
// (cpu_percent_of_a_core). Target: under 0.1%.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/door_call.h"

namespace {

constexpr auto kWaiting = std::chrono::seconds(10);

void BM_PauseIdleCpu(benchmark::State& state) {
  double share = 0;
  int runs = 0;
  for (auto _ : state) {
    bench_support::DoorCall call;
    const auto cpuBefore = call.door().CpuTime();
    const auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWaiting);
    const auto cpu = call.door().CpuTime() - cpuBefore;
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - before;
    state.SetIterationTime(waited.count());
    share += std::chrono::duration<double>(cpu).count() / waited.count();
    ++runs;
    if (call.Finish() != 0) {
      state.SkipWithError("the door did not end with exit code 0 after the pause");
      return;
    }
  }
  state.counters["cpu_percent_of_a_core"] = 100 * share / runs;
}

BENCHMARK(BM_PauseIdleCpu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
