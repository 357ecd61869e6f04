// The latency from a caller's key to its echo in a sysop chat, over the loopback with telnet:
// the caller types a letter and waits until the door's echo of it arrives. Median and 99th
// percentile. Target: median under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/door_call.h"
#include "bench/percentile.h"

namespace {

constexpr int kKeys = 2000;
constexpr int kKeysPerLine = 60;  // Enter before the chat's word wrap at 80 columns

void BM_ChatEchoLatency(benchmark::State& state) {
  std::vector<double> latencies;
  for (auto _ : state) {
    bench_support::DoorCall call;
    testing_support::TelnetCaller& caller = call.caller();
    call.keys().Press("F1");
    if (!caller.ReadUntilReceived(bench_support::kGreeting, bench_support::kSafety)) {
      state.SkipWithError("no chat");
      return;
    }
    for (int i = 0; i < kKeys; ++i) {
      const std::size_t before = caller.Received().size();
      const char key = static_cast<char>('a' + i % 26);
      const auto typed = std::chrono::steady_clock::now();
      caller.Type(std::string(1, key));
      const bool echoed =
          caller.ReadUntil([&] { return caller.Received().find(key, before) != std::string::npos; },
                           bench_support::kSafety);
      if (!echoed) {
        state.SkipWithError("a key was not echoed");
        return;
      }
      latencies.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - typed)
              .count());
      if (i % kKeysPerLine == kKeysPerLine - 1) {
        const std::size_t lineStart = caller.Received().size();
        caller.PressEnter();
        caller.ReadUntil(
            [&] { return caller.Received().find("\r\n", lineStart) != std::string::npos; },
            bench_support::kSafety);
      }
    }
    caller.PressEnter();
    caller.Type("exit");  // and Finish's Enter ends the chat, the pause and the door
    if (call.Finish() != 0) {
      state.SkipWithError("the door did not end with exit code 0 after the chat");
      return;
    }
  }
  const auto at = [&](double share) { return bench_support::Percentile(latencies, share); };
  state.counters["p10_us"] = at(0.1);
  state.counters["median_us"] = at(0.5);
  state.counters["p90_us"] = at(0.9);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = *std::max_element(latencies.begin(), latencies.end());
}

BENCHMARK(BM_ChatEchoLatency)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
