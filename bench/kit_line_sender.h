// The kit's output path on a running emulated PC (real clock, its lines on the CPU's thread), with
// COM1 on a tcp-listen line and a reader on the other end of the connection: SendRemote of a long
// text, and when each byte reached the reader. For the line benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_port.h"
#include "kit/kit.h"
#include "kit/output.h"
#include "kit/port_steps.h"
#include "pc/machine.h"
#include "screen/direct_video.h"
#include "serial/serial_driver.h"
#include "tests/support/telnet_caller.h"

namespace bench_support {

using Clock = std::chrono::steady_clock;

struct SendPlan {
  std::size_t bytes = 0;      // the text's length, sent in pieces of up to 255 characters
  std::int32_t baudRate = 0;  // the drop record's speed for the port
};

struct SendResult {
  Clock::time_point firstSend;             // just before the first SendRemote
  Clock::time_point sendsDone;             // the last SendRemote returned
  std::vector<Clock::time_point> arrival;  // when the reader had byte i (data bytes only)
  int exitCode = -1;
};

namespace detail {

inline SendPlan plan;
inline SendResult* result = nullptr;

// The program on the emulated PC: the driver and a kit with the caller's port open, as the
// door's start-up leaves them, then the text through SendRemote and the shut-down's drain.
inline void SendText(platform::Platform& pc) {
  screen::DirectVideo video(pc);
  video.DetectVideo();
  serial::SerialDriver serial(pc);
  serial.StartGenericLayer();
  serial.StartUartLayer();
  serial.StartTimer();
  kit::Kit kit(pc, video, serial);
  kit.config.setComPort(1);
  kit.drop.setLocalMode(false);
  kit.drop.setBaudRate(plan.baudRate);
  kit::StartCallerPort(kit);

  // Printable text, so neither end has anything to escape.
  std::string piece;
  for (std::size_t i = 0; i < kit::kStringLimit; ++i) piece += static_cast<char>('!' + i % 90);
  result->firstSend = Clock::now();
  for (std::size_t sent = 0; sent < plan.bytes; sent += piece.size()) {
    kit::SendRemote(kit, std::string_view(piece).substr(0, plan.bytes - sent));
  }
  result->sendsDone = Clock::now();
  kit::StopCallerPort(kit);
}

}  // namespace detail

// Runs one send of `plan.bytes` over COM1 with the given PC_COM1 options (",raw", ",pace").
inline SendResult SendOverLine(const SendPlan& plan, const std::string& lineOptions) {
  const std::uint16_t port = bench_support::FreeLoopbackPort();
  pc::MachineConfig config;
  config.console = pc::ConsoleKind::kHeadless;
  if (auto parsed = pc::ParseComPort("tcp-listen:127.0.0.1:" + std::to_string(port) + lineOptions,
                                     config.comPorts[0]);
      !parsed) {
    throw std::runtime_error(parsed.error().message);
  }
  const bool raw = lineOptions.find("raw") != std::string::npos;

  SendResult result;
  result.arrival.reserve(plan.bytes);
  std::atomic<bool> connected{false};
  // The machine waits for its caller while it is built, so the reader dials first.
  std::thread reader([&] {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      try {
        testing_support::TelnetCaller caller(port,
                                             raw ? testing_support::TelnetCaller::Mode::kRaw
                                                 : testing_support::TelnetCaller::Mode::kTelnet);
        connected = true;
        caller.onData = [&](std::string_view data) {
          const auto now = Clock::now();
          result.arrival.insert(result.arrival.end(), data.size(), now);
        };
        while (result.arrival.size() < plan.bytes && caller.Read(std::chrono::milliseconds(100))) {
        }
        return;
      } catch (const std::runtime_error&) {
        if (Clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });

  detail::plan = plan;
  detail::result = &result;
  {
    pc::Machine machine(config);
    result.exitCode = machine.Run(&detail::SendText);
  }
  reader.join();
  if (!connected) throw std::runtime_error("the reader never reached the machine");
  return result;
}

}  // namespace bench_support
