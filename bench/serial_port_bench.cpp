// The serial driver on the emulated PC with a caller on a loopback TCP connection, polled the
// way the kit's input poll does (carrier, character ready, local key ready):
// - the time from the caller's send of a key to GetChar handing it over;
// - the CPU the whole program takes while a port is open and nothing moves, beside the same
//   poll loop in local mode (no port).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/percentile.h"
#include "pc/machine.h"
#include "serial/serial_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

// The zeroed address asks bind for port 0, so the kernel picks an unused loopback port and
// getsockname reads back which one. The socket is closed before the number is returned, leaving
// the port for the machine to listen on.
std::uint16_t FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// The caller: connects (the machine's tcp-listen line waits for it) and sends on request.
class Caller {
 public:
  explicit Caller(std::uint16_t port) : thread_([this, port] { Connect(port); }) {}
  ~Caller() {
    // Joined first, so the thread can no longer store a socket once the check below has run. The
    // join returns only after Connect has got through.
    thread_.join();
    if (socket_ >= 0) close(socket_);
  }
  // Waits until the connecting thread has published its socket, so a key may be asked for before
  // the line is up.
  void Send(char c) {
    while (socket_ < 0) std::this_thread::yield();
    if (write(socket_, &c, 1) != 1) throw std::runtime_error("send failed");
  }

 private:
  void Connect(std::uint16_t port) {
    // Tries again every 2 ms, with a new socket each time, until the machine listens.
    for (;;) {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const int one = 1;
        // Without this, Nagle's algorithm could hold back a one-byte send and add to the measured
        // latency.
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Stored last, so Send never writes before the option is set.
        socket_ = s;
        return;
      }
      close(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Declared before the thread, which starts in the constructor and writes here.
  std::atomic<int> socket_{-1};
  std::thread thread_;
};

pc::MachineConfig LoopbackMachine(std::uint16_t port, bool withPort) {
  pc::MachineConfig config;
  config.console = pc::ConsoleKind::kHeadless;
  if (withPort) {
    config.comPorts[0].kind = pc::LineKind::kTcpListen;
    config.comPorts[0].host = "127.0.0.1";
    config.comPorts[0].port = port;
    config.comPorts[0].telnet = pc::TelnetMode::kOff;
  }
  return config;
}

// What one program run is asked to do and what it saw; Machine::Run takes a plain function.
struct Job {
  benchmark::State* state = nullptr;
  Caller* caller = nullptr;
  bool withPort = true;
  std::chrono::milliseconds idleFor{0};
  std::vector<double> latenciesUs;
  double cpuSeconds = 0, wallSeconds = 0;
  bool opened = false;
};
// Set before Machine::Run and cleared after it; it points at the running benchmark's local Job.
Job* job = nullptr;

// Counts all threads of the process, so work done outside the polling thread is included.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void StartDriver(serial::SerialDriver& driver) {
  driver.StartGenericLayer();
  driver.StartUartLayer();
  driver.StartTimer();
}

// One pass of the kit's input poll.
bool Poll(platform::Platform& pc, serial::SerialDriver& driver, serial::PortRecord* port) {
  // A null port is local mode: the line checks are skipped and only the keyboard is polled.
  if (port != nullptr) {
    benchmark::DoNotOptimize(driver.CarrierDetect(*port));
    if (driver.CharReady(*port)) return true;
  }
  // The answer is dropped, so only a character from the line makes a pass return true.
  pc.console.KeyReady();
  return false;
}

void LatencyProgram(platform::Platform& pc) {
  serial::SerialDriver driver(pc);
  StartDriver(driver);
  serial::PortRecord* port = nullptr;
  driver.OpenPort(port, 0, 1000, 1000);
  // Leaving here keeps opened false, which the benchmark reports as an error.
  if (driver.status != 0) return;
  job->opened = true;
  driver.SetLineParams(*port, 115200, 0, 8, 1);
  for (auto _ : *job->state) {
    // The clock starts before the send, so the figure covers the socket write, the loopback and
    // the polling. The next key goes out only after this one is read.
    const Clock::time_point sent = Clock::now();
    job->caller->Send('k');
    while (!Poll(pc, driver, port)) {
    }
    std::uint8_t ch = 0;
    driver.GetChar(*port, ch);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
    // Google Benchmark takes seconds here: 50 us is passed as 0.00005.
    job->state->SetIterationTime(us * 1e-6);
    job->latenciesUs.push_back(us);
  }
  driver.ClosePort(port);
}

void IdleProgram(platform::Platform& pc) {
  serial::SerialDriver driver(pc);
  StartDriver(driver);
  serial::PortRecord* port = nullptr;
  if (job->withPort) {
    driver.OpenPort(port, 0, 1000, 1000);
    if (driver.status != 0) return;
  }
  // Set in local mode too, so false means only that opening failed.
  job->opened = true;
  const double cpuStart = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < job->idleFor) Poll(pc, driver, port);
  job->cpuSeconds = ProcessCpuSeconds() - cpuStart;
  job->wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (port != nullptr) driver.ClosePort(port);
}

void BM_CallerKeyToGetChar(benchmark::State& state) {
  const std::uint16_t port = FreePort();
  Caller caller(port);
  Job run;
  run.state = &state;
  run.caller = &caller;
  job = &run;
  pc::Machine machine(LoopbackMachine(port, true));
  machine.Run(&LatencyProgram);
  job = nullptr;
  if (!run.opened || run.latenciesUs.empty()) {
    state.SkipWithError("the port did not open");
    return;
  }
  // Over 2000 sorted latencies the median is index 999 (0.5 * 1999, cut down) and the 99th
  // percentile index 1979.
  state.counters["median_us"] = bench_support::Percentile(run.latenciesUs, 0.5);
  state.counters["p99_us"] = bench_support::Percentile(run.latenciesUs, 0.99);
}
BENCHMARK(BM_CallerKeyToGetChar)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_IdleCpu(benchmark::State& state) {
  const bool withPort = state.range(0) != 0;
  for (auto _ : state) {
    const std::uint16_t port = FreePort();
    std::unique_ptr<Caller> caller;
    // Made only when a port will listen; otherwise its thread would keep retrying and the
    // destructor's join would wait on it.
    if (withPort) caller = std::make_unique<Caller>(port);
    Job run;
    run.withPort = withPort;
    run.idleFor = std::chrono::milliseconds(3000);
    job = &run;
    pc::Machine machine(LoopbackMachine(port, withPort));
    machine.Run(&IdleProgram);
    job = nullptr;
    if (!run.opened) {
      state.SkipWithError("the port did not open");
      return;
    }
    // 0.15 s of CPU over 3 s of polling gives 5; several busy threads can take it past 100.
    state.counters["cpu_percent_of_a_core"] = 100.0 * run.cpuSeconds / run.wallSeconds;
  }
}
BENCHMARK(BM_IdleCpu)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("port_open")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
