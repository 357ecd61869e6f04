// A 16 KiB paste into the sysop chat (opened with F1 on the key pipe): lines of 60 characters,
// each ended by CR, or words of 2 to 9 letters with no line break at all, which the chat wraps
// (its echo longer than the paste); at 38400 and at 115200 bps (the drop file's speed), on an
// instant and a paced line, telnet and raw: the time from the paste's first byte until the
// caller has the door's whole echo, as a ratio to the paste's own time at that speed, bytes x
// 10 bits / bps (ratio_to_paste_time). Target: at most 1.2 for the lines, 2.5 for one line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>

#include "bench/door_call.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPasteBytes = 16384;
constexpr std::size_t kLineLength = 60;
constexpr double kBitsPerCharacter = 10;  // start bit, 8 data bits, stop bit

std::string Paste(bool oneLine) {
  std::string paste;
  for (int line = 0; paste.size() < kPasteBytes; ++line) {
    std::string text = "line " + std::to_string(line) + ": ";
    while (text.size() < kLineLength) {
      text += static_cast<char>('a' + (text.size() + line) % 26);
      if (oneLine && (text.size() + line) % 9 == 0) text += ' ';
    }
    paste += text + (oneLine ? " " : "\r");
  }
  paste.resize(kPasteBytes);
  return paste;
}

// Follows the door's echo as it arrives: each pasted character in order, CR shown as CR LF, with
// the colour changes between them passed over.
class EchoFollower {
 public:
  explicit EchoFollower(const std::string& paste) {
    for (const char ch : paste) expected_ += ch == '\r' ? std::string("\r\n") : std::string(1, ch);
  }
  void Take(std::string_view bytes) {
    for (const char ch : bytes) {
      if (inSequence_) {
        inSequence_ = !(ch >= '@' && ch <= '~') || ch == '[';
      } else if (ch == '\x1b') {
        inSequence_ = true;
      } else if (matched_ < expected_.size() && ch == expected_[matched_]) {
        ++matched_;
      }
    }
  }
  bool Whole() const { return matched_ == expected_.size(); }
  std::size_t Matched() const { return matched_; }
  std::size_t Expected() const { return expected_.size(); }

 private:
  std::string expected_;
  std::size_t matched_ = 0;
  bool inSequence_ = false;
};

void BM_ChatPaste(benchmark::State& state) {
  const bench_support::CallLine line{
      std::string(state.range(2) != 0 ? ",raw" : "") + (state.range(1) != 0 ? ",pace" : ""),
      static_cast<std::int32_t>(state.range(0))};
  const std::string paste = Paste(state.range(3) != 0);
  const double pasteSeconds =
      static_cast<double>(paste.size()) * kBitsPerCharacter / static_cast<double>(line.baudRate);
  for (auto _ : state) {
    bench_support::DoorCall call(line);
    testing_support::TelnetCaller& caller = call.caller();
    call.keys().Press("F1");
    if (!caller.ReadUntilReceived(bench_support::kGreeting, bench_support::kSafety)) {
      state.SkipWithError("no chat");
      return;
    }
    EchoFollower echo(paste);
    Clock::time_point whole, lastData;
    caller.onData = [&](std::string_view data) {
      lastData = Clock::now();
      echo.Take(data);
      if (echo.Whole() && whole == Clock::time_point()) whole = lastData;
    };
    const auto start = Clock::now();
    caller.Type(paste);
    if (!caller.ReadUntil([&] { return echo.Whole(); }, bench_support::kSafety)) {
      // Whether the door stopped sending or sent something other than the echo.
      const std::chrono::duration<double> quiet = Clock::now() - lastData;
      state.SkipWithError(("echoed " + std::to_string(echo.Matched()) + " of " +
                           std::to_string(echo.Expected()) + " characters; " +
                           std::to_string(caller.Received().size()) + " bytes came, the last " +
                           std::to_string(quiet.count()) + " s before giving up")
                              .c_str());
      return;
    }
    const std::chrono::duration<double> took = whole - start;
    state.SetIterationTime(took.count());
    state.counters["echo_s"] = took.count();
    state.counters["ratio_to_paste_time"] = took.count() / pasteSeconds;
    call.keys().Press("Esc");
    call.keys().Press("Alt-H");
    caller.onData = nullptr;
    caller.ReadToEnd(bench_support::kSafety);
    call.door().Wait(bench_support::kSafety);
  }
}

BENCHMARK(BM_ChatPaste)
    ->ArgsProduct({{38400, 115200}, {0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"bps", "paced", "raw", "one_line"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
