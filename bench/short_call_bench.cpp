// The shortest call, over and over, each with a fresh door: the built door started as a BBS
// starts it, its caller on a tcp-listen line (telnet or raw) dialling as soon as it listens,
// reading the screen to the pause, pressing Space and reading to the end. Beside each door call
// the same call to the native yardstick (bench/native_door: the same file and socket work and
// nothing else), started and called the same way on a raw line. Capture is off, since the
// yardstick writes no capture file. Both programs are run from copies in the BBS's folder, as a
// BBS installs them: a program freshly written by the linker costs more to start than the same
// file copied (the page cache holds the linker's many small writes in small pieces, and mapping
// the door's 2 MB of code in from them took about 0.05 ms more a call), which no installed door
// pays.
// - key_median_us, key_p90_us: the caller's Space to the first byte of the door's answer.
//   Target: median under 500 us.
// - cpu_ms: the door process's CPU, user and system, for the whole call (median). Target: at
//   most 4 ms.
// - call_ms: the whole call, from starting the door to its end (median).
// - call_ratio, cpu_ratio: the door's call_ms and cpu_ms against the yardstick's (native_call_ms,
//   native_cpu_ms), the physical limit; native_key_median_us likewise.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/door_call.h"
#include "bench/loopback_port.h"
#include "bench/percentile.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 300;
constexpr int kPortAttempts = 3;

struct CallFigures {
  double callMs = 0;
  double cpuMs = 0;
  double keyUs = 0;
  std::size_t screenBytes = 0;
};

// The whole prompt has arrived: its text, the colon after it and the blank it ends with.
bool PromptShown(const std::string& received) {
  const std::size_t prompt = received.rfind(bench_support::kPromptText);
  return prompt != std::string::npos && received.find(':', prompt) != std::string::npos &&
         received.back() == ' ';
}

// One call of `binary`; nothing when the program never took its caller (its port was taken) or
// the call went wrong.
std::optional<CallFigures> Call(const std::string& binary, const bench_support::CallerBbs& bbs,
                                const bench_support::CallLine& line, std::string& problem) {
  const std::uint16_t port = bench_support::FreeLoopbackPort();
  const auto start = Clock::now();
  testing_support::DoorProcess door(bench_support::CallLaunch(bbs, port, line), binary);
  const std::unique_ptr<testing_support::TelnetCaller> caller =
      bench_support::ConnectWhenListening(door, port, line);
  if (!caller) {
    problem = "no caller got in: " + door.Errors();
    return std::nullopt;
  }
  if (!caller->ReadUntil([&] { return PromptShown(caller->Received()); }, bench_support::kSafety)) {
    problem = "the pause never came";
    return std::nullopt;
  }
  CallFigures figures;
  figures.screenBytes = caller->Received().size();
  std::optional<Clock::time_point> answered;
  caller->onData = [&](std::string_view) {
    if (!answered) answered = Clock::now();
  };
  const auto pressed = Clock::now();
  caller->Type(" ");
  caller->ReadUntil([&] { return answered.has_value(); }, bench_support::kSafety);
  caller->ReadToEnd(bench_support::kSafety);
  const auto ended = bench_support::WhenDoorEnds(door, *caller);
  if (!answered || !ended || door.Wait(bench_support::kSafety) != 0) {
    problem = "the call did not end well: " + door.Errors();
    return std::nullopt;
  }
  figures.keyUs = std::chrono::duration<double, std::micro>(*answered - pressed).count();
  figures.callMs = std::chrono::duration<double, std::milli>(*ended - start).count();
  figures.cpuMs = std::chrono::duration<double, std::milli>(door.EndedCpuTime()).count();
  return figures;
}

// A copy of `binary` in the BBS's folders, as installed.
std::string Installed(const bench_support::CallerBbs& bbs, const std::string& binary) {
  const std::filesystem::path copy =
      std::filesystem::path(bbs.Drive()) / std::filesystem::path(binary).filename();
  std::filesystem::copy_file(binary, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

std::optional<CallFigures> CallWithRetries(const std::string& binary,
                                           const bench_support::CallerBbs& bbs,
                                           const bench_support::CallLine& line,
                                           std::string& problem) {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    if (auto figures = Call(binary, bbs, line, problem)) return figures;
  }
  return std::nullopt;
}

void BM_ShortCall(benchmark::State& state, const std::string& lineOptions) {
  const bench_support::CallLine line{lineOptions, 38400, false};
  const bench_support::CallLine nativeLine{",raw", 38400, false};
  bench_support::CallerBbs bbs(line);
  const std::string doorBinary = Installed(bbs, LUMBRACK_BINARY);
  const std::string nativeBinary = Installed(bbs, NATIVE_SHORT_CALL_BINARY);
  std::vector<double> callMs, cpuMs, keyUs, nativeCallMs, nativeCpuMs, nativeKeyUs;
  std::size_t screenBytes = 0, nativeScreenBytes = 0;
  for (auto _ : state) {
    std::string problem;
    const auto door = CallWithRetries(doorBinary, bbs, line, problem);
    const auto native = CallWithRetries(nativeBinary, bbs, nativeLine, problem);
    if (!door || !native) {
      state.SkipWithError(problem.c_str());
      return;
    }
    state.SetIterationTime(door->callMs / 1e3);
    callMs.push_back(door->callMs);
    cpuMs.push_back(door->cpuMs);
    keyUs.push_back(door->keyUs);
    nativeCallMs.push_back(native->callMs);
    nativeCpuMs.push_back(native->cpuMs);
    nativeKeyUs.push_back(native->keyUs);
    screenBytes = door->screenBytes;
    nativeScreenBytes = native->screenBytes;
  }
  state.counters["key_median_us"] = bench_support::Percentile(keyUs, 0.5);
  state.counters["key_p90_us"] = bench_support::Percentile(keyUs, 0.9);
  state.counters["call_ms"] = bench_support::Percentile(callMs, 0.5);
  state.counters["cpu_ms"] = bench_support::Percentile(cpuMs, 0.5);
  state.counters["native_key_median_us"] = bench_support::Percentile(nativeKeyUs, 0.5);
  state.counters["native_call_ms"] = bench_support::Percentile(nativeCallMs, 0.5);
  state.counters["native_cpu_ms"] = bench_support::Percentile(nativeCpuMs, 0.5);
  state.counters["call_ratio"] =
      bench_support::Percentile(callMs, 0.5) / bench_support::Percentile(nativeCallMs, 0.5);
  state.counters["cpu_ratio"] =
      bench_support::Percentile(cpuMs, 0.5) / bench_support::Percentile(nativeCpuMs, 0.5);
  state.counters["screen_bytes"] = static_cast<double>(screenBytes);
  state.counters["native_screen_bytes"] = static_cast<double>(nativeScreenBytes);
}

BENCHMARK_CAPTURE(BM_ShortCall, telnet, std::string(""))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kCalls);
BENCHMARK_CAPTURE(BM_ShortCall, raw, std::string(",raw"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kCalls);

}  // namespace

BENCHMARK_MAIN();
