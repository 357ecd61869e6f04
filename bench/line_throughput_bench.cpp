// Output throughput of an instant line: bytes per second from the kit's SendRemote, through the
// serial driver's ring, the UART's transmitter interrupts and the tcp-listen line, to a reader
// on the loopback, on telnet and on raw (MB_per_s). Beside it the yardstick BM_NativeWriter: the
// same bytes written by a plain program to the same reader, 16 KiB a write. Target: within 10x
// of the yardstick.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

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

// The same text, written by a plain program: a listening socket, the raw reader, and sends of
// 16 KiB with nothing between them.
void BM_NativeWriter(benchmark::State& state) {
  using Clock = bench_support::Clock;
  const auto textBytes = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t i = 0; text.size() < textBytes; ++i) {
    text += static_cast<char>('!' + i % kit::kStringLimit % 90);
  }
  double seconds = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      state.SkipWithError("no listening socket");
      break;
    }
    std::vector<Clock::time_point> arrival;
    arrival.reserve(textBytes);
    std::thread reader([&] {
      testing_support::TelnetCaller caller(ntohs(address.sin_port),
                                           testing_support::TelnetCaller::Mode::kRaw);
      caller.onData = [&](std::string_view data) {
        arrival.insert(arrival.end(), data.size(), Clock::now());
      };
      while (arrival.size() < textBytes && caller.Read(std::chrono::milliseconds(100))) {
      }
    });
    const int writer = accept(listener, nullptr, nullptr);
    const auto firstSend = Clock::now();
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n =
          send(writer, text.data() + sent, std::min<std::size_t>(16384, text.size() - sent), 0);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    reader.join();
    close(writer);
    close(listener);
    if (arrival.size() != textBytes) {
      state.SkipWithError("the reader did not get the whole text");
      break;
    }
    const std::chrono::duration<double> took = arrival.back() - firstSend;
    state.SetIterationTime(took.count());
    seconds += took.count();
    bytes += textBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  if (seconds > 0) state.counters["MB_per_s"] = static_cast<double>(bytes) / seconds / 1e6;
}

BENCHMARK(BM_NativeWriter)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Arg(1 << 20)
    ->Iterations(3);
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
