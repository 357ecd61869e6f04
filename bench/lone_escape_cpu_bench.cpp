// CPU of the door at its pause while a telnet caller sends a lone Esc every 0.35 s for 10 s:
// each Esc may start a cursor key whose rest never comes. The door process's CPU time (all its
// threads) over those 10 s, as a share of one core (cpu_percent_of_a_core). Target: under 1%.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/door_call.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSending = std::chrono::seconds(10);
constexpr auto kEveryEscape = std::chrono::milliseconds(350);

void BM_LoneEscapeCpu(benchmark::State& state) {
  for (auto _ : state) {
    bench_support::DoorCall call;
    testing_support::TelnetCaller& caller = call.caller();
    const auto cpuBefore = call.door().CpuTime();
    const auto start = Clock::now();
    for (auto next = start; next < start + kSending; next += kEveryEscape) {
      std::this_thread::sleep_until(next);
      caller.Type("\x1b");
    }
    std::this_thread::sleep_until(start + kSending);
    const auto cpu = call.door().CpuTime() - cpuBefore;
    const std::chrono::duration<double> waited = Clock::now() - start;
    state.SetIterationTime(waited.count());
    state.counters["cpu_percent_of_a_core"] =
        100 * std::chrono::duration<double>(cpu).count() / waited.count();
    if (call.Finish() != 0) {
      state.SkipWithError("the door did not end with exit code 0 after the pause");
      return;
    }
  }
}

BENCHMARK(BM_LoneEscapeCpu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
