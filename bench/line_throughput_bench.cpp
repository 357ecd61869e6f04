// Output throughput of an instant line: bytes per second from the kit's SendRemote, through the
// serial driver's ring, the UART's transmitter interrupts and the tcp-listen line, to a reader
// on the loopback, on telnet and on raw (MB_per_s). Target: at least 5 MB/s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/kit_line_sender.h"

namespace {

void BM_LineThroughput(benchmark::State& state, const std::string& lineOptions) {
  const auto textBytes = static_cast<std::size_t>(state.range(0));
  double seconds = 0;
  double sending = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const bench_support::SendResult run =
        bench_support::SendOverLine({textBytes, 115200}, lineOptions);
    if (run.exitCode != 0 || run.arrival.size() != textBytes) {
      state.SkipWithError(("the reader got " + std::to_string(run.arrival.size()) + " of " +
                           std::to_string(textBytes) + " bytes")
                              .c_str());
      break;
    }
    const std::chrono::duration<double> took = run.arrival.back() - run.firstSend;
    state.SetIterationTime(took.count());
    seconds += took.count();
    sending += std::chrono::duration<double>(run.sendsDone - run.firstSend).count();
    bytes += textBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  if (seconds > 0) state.counters["MB_per_s"] = static_cast<double>(bytes) / seconds / 1e6;
  // How much of the time the door's main line spent in SendRemote.
  if (seconds > 0) state.counters["sending_share"] = sending / seconds;
}

BENCHMARK_CAPTURE(BM_LineThroughput, telnet, std::string(""))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Arg(1 << 20)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LineThroughput, raw, std::string(",raw"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Arg(1 << 20)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
