// CPU of the door while it waits at a pause with a telnet caller connected: the door process's
// CPU time (all its threads) over ten seconds of waiting, as a share of one core
// (cpu_percent_of_a_core). Target: under 0.1%.
//
// A PC's timer ticks 18.2 times a second; the door at its pause halts through the ticks in which
// none of its clocks has work, and wakes about once a second for the status bar's clock. The
// yardstick (tick_wakes_percent) is a bare process that does nothing but wake on every tick for
// the same time, measured alongside: what a program woken by each tick would cost on this host
// for the wakes alone.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "bench/door_call.h"
#include "pc/hardware/tick_clock.h"

namespace {

constexpr auto kWaiting = std::chrono::seconds(10);
using pc::kTicksPerSecond;

// A child that wakes once per tick for `kWaiting`; its CPU time as a share of one core.
double TickWakesShare() {
  int report[2];
  if (pipe(report) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    const auto tick = std::chrono::nanoseconds(static_cast<long>(1e9 / kTicksPerSecond));
    const timespec wait{0, static_cast<long>(tick.count())};
    const auto end = std::chrono::steady_clock::now() + kWaiting;
    while (std::chrono::steady_clock::now() < end) ppoll(nullptr, 0, &wait, nullptr);
    std::ifstream in("/proc/self/schedstat");
    long long onCpu = 0;
    in >> onCpu;
    [[maybe_unused]] const ssize_t put = write(report[1], &onCpu, sizeof onCpu);
    _exit(0);
  }
  close(report[1]);
  long long onCpu = -1;
  if (read(report[0], &onCpu, sizeof onCpu) != static_cast<ssize_t>(sizeof onCpu)) onCpu = -1;
  close(report[0]);
  waitpid(child, nullptr, 0);
  return static_cast<double>(onCpu) / 1e9 / std::chrono::duration<double>(kWaiting).count();
}

void BM_PauseIdleCpu(benchmark::State& state) {
  double share = 0;
  double floor = 0;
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
    floor += TickWakesShare();
  }
  state.counters["cpu_percent_of_a_core"] = 100 * share / runs;
  state.counters["tick_wakes_percent"] = 100 * floor / runs;
}

BENCHMARK(BM_PauseIdleCpu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
