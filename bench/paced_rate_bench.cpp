// The effective rate of a paced line: bits per second that reach a reader on the loopback while
// the kit sends a long text at 2400 and at 115200 bps, 8N1, as a share of the speed. Target:
// within 2% of it. The rate runs from the first byte's arrival to the last one's, over about
// four seconds of sending, leaving out the last FIFO's worth, which the line flushes at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/kit_line_sender.h"

namespace {

constexpr double kBitsPerCharacter = 10;  // start bit, 8 data bits, stop bit
constexpr double kSendSeconds = 4;
constexpr std::size_t kTailLeftOut = 64;

void BM_PacedRate(benchmark::State& state) {
  const auto speed = static_cast<std::int32_t>(state.range(0));
  const auto bytes = static_cast<std::size_t>(speed / kBitsPerCharacter * kSendSeconds);
  double rate = 0;
  int runs = 0;
  for (auto _ : state) {
    const bench_support::SendResult run = bench_support::SendOverLine({bytes, speed}, ",raw,pace");
    if (run.exitCode != 0 || run.arrival.size() != bytes) {
      state.SkipWithError(("the reader got " + std::to_string(run.arrival.size()) + " of " +
                           std::to_string(bytes) + " bytes")
                              .c_str());
      break;
    }
    const std::size_t last = bytes - kTailLeftOut;
    const std::chrono::duration<double> took = run.arrival[last] - run.arrival.front();
    state.SetIterationTime(took.count());
    rate += static_cast<double>(last) * kBitsPerCharacter / took.count();
    ++runs;
  }
  if (runs == 0) return;
  state.counters["bits_per_s"] = rate / runs;
  state.counters["percent_of_speed"] = 100 * rate / runs / speed;
}

BENCHMARK(BM_PacedRate)
    ->Arg(2400)
    ->Arg(115200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
