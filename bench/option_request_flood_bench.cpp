// A telnet caller at the door's pause who sends option requests (IAC DO 24, IAC WILL 31, IAC DO
// 32, IAC WILL 39, over and over) as fast as the connection takes them for 20 seconds and reads
// nothing: every request wants a refusal back that the caller never takes. The door's memory
// growth over those 20 seconds, VmHWM and VmRSS (hwm_growth_MB, rss_growth_MB). Target: at most
// 4 MB each. Also how long the door then takes to end on a SIGTERM, with everything it still has
// for the caller unread (sigterm_end_ms).
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/door_call.h"
#include "bench/process_memory.h"
#include "tests/support/caller_flood.h"

namespace {

using testing_support::TelnetCaller;

constexpr auto kFlood = std::chrono::seconds(20);
constexpr std::uint8_t kTerminalType = 24;
constexpr std::uint8_t kWindowSize = 31;
constexpr std::uint8_t kTerminalSpeed = 32;
constexpr std::uint8_t kNewEnvironment = 39;

std::string Requests() {
  const std::uint8_t requests[][3] = {{TelnetCaller::kIac, TelnetCaller::kDo, kTerminalType},
                                      {TelnetCaller::kIac, TelnetCaller::kWill, kWindowSize},
                                      {TelnetCaller::kIac, TelnetCaller::kDo, kTerminalSpeed},
                                      {TelnetCaller::kIac, TelnetCaller::kWill, kNewEnvironment}};
  std::string piece;
  for (const auto& request : requests) piece.append(std::begin(request), std::end(request));
  return piece;
}

void BM_OptionRequestFlood(benchmark::State& state) {
  for (auto _ : state) {
    bench_support::DoorCall call;
    bench_support::MemoryGrowth growth(call.door().Pid());
    testing_support::CallerFlood flood(call.caller().Socket(), Requests());
    std::this_thread::sleep_for(kFlood);
    growth.Measure();
    flood.Stop();
    if (!growth.Report(state)) return;
    state.counters["requests_sent"] = static_cast<double>(flood.BytesSent()) / 3;
    const auto asked = std::chrono::steady_clock::now();
    kill(call.door().Pid(), SIGTERM);
    if (call.door().Wait(bench_support::kSafety)) {
      state.counters["sigterm_end_ms"] =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked)
              .count();
    }
  }
}

BENCHMARK(BM_OptionRequestFlood)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
