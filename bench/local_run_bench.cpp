// A whole local run of the built door, headless, from start to exit, on a temporary copy of the
// demo BBS (node 1, local mode, capture on, the sysop's Enter ending the pause): the time a caller
// waits between the BBS starting the door and getting back to the BBS. Beside each run, /bin/true
// started the same way (the same environment, folder and descriptors): the cost of starting any
// program at all. Medians door_ms and true_ms, and ratio_to_true. Target: ratio_to_true at most
// 2. And beside them the physical limit, native_ms and ratio_to_native: the native yardstick
// doing the run's file work (the records read, the screen shown, the drop record left as it is
// when it did not change, as the door leaves it).
//
// The second run is the same with the sysop giving the caller five minutes more at the pause
// (PgUp), so that the record changed and is saved safely: with the two commits to the disk,
// which the native yardstick then makes too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/percentile.h"

namespace {

namespace fs = std::filesystem;

// Runs a program to its end with the given environment and current directory, standard input
// from `input` (or nothing) and output discarded; returns its exit status.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::string& directory, const std::string& input = "/dev/null") {
  std::vector<std::string> args = argv, env = environment;
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argp.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The demo BBS on a temporary drive C:, made with the record tool from the demo's own texts.
class DemoBbs {
 public:
  explicit DemoBbs(const std::string& keys) {
    std::string pattern = (fs::temp_directory_path() / "lumbrack-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    drive_ = pattern;
    fs::create_directory(Bbs());
    const std::string demo = std::string(LUMBRACK_SOURCE_DIR) + "/demo/";
    Make("config", demo + "config.txt", Bbs() + "/CONFIG.1");
    Make("drop", demo + "drop.txt", Bbs() + "/VQDOOR.1");
    fs::copy_file(demo + "kelvo.src", Bbs() + "/kelvo.src");
    std::ofstream(drive_ + "/keys") << keys;  // ends with the message's pause
  }
  ~DemoBbs() {
    std::error_code ignored;
    fs::remove_all(drive_, ignored);
  }
  DemoBbs(const DemoBbs&) = delete;
  DemoBbs& operator=(const DemoBbs&) = delete;

  std::string Bbs() const { return drive_ + "/BBS"; }
  std::vector<std::string> Environment() const {
    return {"SYSTEM=C:\\BBS", "PC_DRIVE_C=" + drive_, "PC_CONSOLE=headless",
            "PC_SCREEN_DUMP=" + drive_ + "/screen.txt", "PC_KEYS=" + drive_ + "/keys"};
  }

 private:
  void Make(const std::string& kind, const std::string& text, const std::string& file) {
    if (Run({LUMBRACK_RECORDS_BINARY, "make", kind, file}, {}, drive_, text) != 0) {
      throw std::runtime_error("lumbrack-records could not make " + file);
    }
  }

  std::string drive_;
};

// Milliseconds from starting the program to its end.
double TimedRun(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& directory, int& status) {
  const auto start = std::chrono::steady_clock::now();
  status = Run(argv, environment, directory);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_LocalRun(benchmark::State& state, const std::string& keys, bool recordChanges) {
  DemoBbs bbs(keys);
  const std::vector<std::string> door = {LUMBRACK_BINARY, "1"};
  const std::vector<std::string> yardstick = {"/bin/true", "1"};
  const std::vector<std::string> native = {NATIVE_SHORT_CALL_BINARY, "1"};
  std::vector<std::string> environment = bbs.Environment();
  if (recordChanges) environment.push_back("NATIVE_CHANGE_RECORD=1");
  std::vector<double> doorMs, trueMs, nativeMs;
  for (auto _ : state) {
    int status = 0;
    doorMs.push_back(TimedRun(door, environment, bbs.Bbs(), status));
    if (status != 0) {
      state.SkipWithError(("the door ended with exit code " + std::to_string(status)).c_str());
      return;
    }
    trueMs.push_back(TimedRun(yardstick, environment, bbs.Bbs(), status));
    nativeMs.push_back(TimedRun(native, environment, bbs.Bbs(), status));
    if (status != 0) {
      state.SkipWithError("the native yardstick failed");
      return;
    }
    state.SetIterationTime(doorMs.back() / 1e3);
  }
  state.counters["door_ms"] = bench_support::Percentile(doorMs, 0.5);
  state.counters["true_ms"] = bench_support::Percentile(trueMs, 0.5);
  state.counters["ratio_to_true"] =
      bench_support::Percentile(doorMs, 0.5) / bench_support::Percentile(trueMs, 0.5);
  state.counters["native_ms"] = bench_support::Percentile(nativeMs, 0.5);
  state.counters["ratio_to_native"] =
      bench_support::Percentile(doorMs, 0.5) / bench_support::Percentile(nativeMs, 0.5);
}

BENCHMARK_CAPTURE(BM_LocalRun, record_unchanged, std::string("Enter\n"), false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);
BENCHMARK_CAPTURE(BM_LocalRun, record_saved, std::string("PgUp Enter\n"), true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
