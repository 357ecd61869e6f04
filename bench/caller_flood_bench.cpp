// A caller who floods the door at its pause at full loopback speed for five seconds, on an
// instant line and on a paced one (38400 bps, PC_COM1=tcp-listen:...,raw and ,raw,pace), and a
// telnet caller whose flood is one endless subnegotiation (IAC SB 24 0, then data for ever):
// - the door's memory growth over the flood, VmHWM and VmRSS before it and after it
//   (hwm_growth_MB, rss_growth_MB). Target: at most 4 MB each.
// - the door's CPU over the flood as a share of one core (cpu_percent_of_a_core), and what the
//   caller got sent (flooded_MB): every byte costs the line its time, so the caller is held
//   back. Target: at most 15% for the subnegotiation.
// - then, each from a fresh flooded door, the time from the sysop's Alt-H (on the key pipe), from
//   a SIGTERM and from a dropped connection (the caller closes with SO_LINGER {1, 0}, a reset) to
//   the door's end (end_ms). Target: under 1 s each.
// - for the dropped connection, whether the drop file says carrierLost=true (carrier_lost, 1 or
//   0). Target: 1.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/door_call.h"
#include "bench/process_memory.h"
#include "tests/support/caller_flood.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFlood = std::chrono::seconds(5);
constexpr char kFloodPiece[] = "x";  // neither Space nor Enter: the pause goes on
// IAC SB TERMINAL-TYPE IS, never closed.
constexpr char kSubnegotiationStart[] = "\xFF\xFA\x18\x00";

enum class Ending { kAltH, kSigterm, kDroppedConnection };

void BM_FloodedDoor(benchmark::State& state, const std::string& lineOptions, bool subnegotiation,
                    Ending ending) {
  for (auto _ : state) {
    bench_support::DoorCall call({lineOptions});
    testing_support::TelnetCaller& caller = call.caller();
    bench_support::MemoryGrowth growth(call.door().Pid());
    if (subnegotiation) {
      send(caller.Socket(), kSubnegotiationStart, sizeof kSubnegotiationStart - 1, MSG_NOSIGNAL);
    }
    const auto cpuBefore = call.door().CpuTime();
    const auto floodStarts = Clock::now();
    testing_support::CallerFlood flood(caller.Socket(), kFloodPiece);
    const auto floodEnds = floodStarts + kFlood;
    while (Clock::now() < floodEnds) caller.Read(std::chrono::milliseconds(10));
    const std::chrono::duration<double> flooded = Clock::now() - floodStarts;
    state.counters["cpu_percent_of_a_core"] =
        100 * std::chrono::duration<double>(call.door().CpuTime() - cpuBefore).count() /
        flooded.count();
    growth.Measure();
    if (!growth.Report(state)) return;
    state.counters["flooded_MB"] = static_cast<double>(flood.BytesSent()) / (1 << 20);

    // A reset reaches the door at once; a plain close would wait behind the flood's backlog.
    if (ending == Ending::kDroppedConnection) flood.Stop();
    const auto asked = Clock::now();
    switch (ending) {
      case Ending::kAltH:
        call.keys().Press("Alt-H");
        break;
      case Ending::kSigterm:
        kill(call.door().Pid(), SIGTERM);
        break;
      case Ending::kDroppedConnection:
        caller.Drop();
        break;
    }
    const auto ended = bench_support::WhenDoorEnds(call.door(), caller);
    flood.Stop();
    if (!ended) {
      state.SkipWithError("the door did not end");
      return;
    }
    const std::chrono::duration<double> took = *ended - asked;
    state.SetIterationTime(took.count());
    state.counters["end_ms"] = 1e3 * took.count();
    if (ending == Ending::kDroppedConnection) {
      const bool lost = call.bbs().DropText().find("carrierLost=true") != std::string::npos;
      state.counters["carrier_lost"] = lost ? 1 : 0;
    }
  }
}

struct Line {
  const char* name;
  const char* options;
  bool subnegotiation;
};
struct EndingCase {
  const char* name;
  Ending ending;
};

const bool registered = [] {
  for (const Line& line : {Line{"instant", ",raw", false}, Line{"paced", ",raw,pace", false},
                           Line{"subnegotiation", "", true}}) {
    for (const EndingCase& end :
         {EndingCase{"alt_h", Ending::kAltH}, EndingCase{"sigterm", Ending::kSigterm},
          EndingCase{"dropped", Ending::kDroppedConnection}}) {
      const std::string name = std::string("BM_FloodedDoor/") + line.name + "/" + end.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_FloodedDoor, std::string(line.options),
                                   line.subnegotiation, end.ending)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
