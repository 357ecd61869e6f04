// The soak: many nodes at once on one machine, each a door on its own TCP line with a hostile
// caller and a scripted sysop, for a while; afterwards every drop file is checked.
//
//   lumbrack-soak --door PATH --records PATH [--nodes 32] [--seconds 0] [--seed 1]
//                 [--deadline 60] [--pace never|sometimes|always] [--work DIR] [--keep]
//                 [--keep-failed] [--replay NODE:SEED]
//
// --pace puts some or all lines at the drop record's speed (57600 or 115200). It is off by
// default: a paced receiver loses the caller's bytes while the door waits for the rest of an
// escape sequence (the main line's register reads move the UART on, but its interrupt waits for
// the machine's next look), so paced runs hang at pauses now and then.
//
// Each node runs callers one after another until --seconds have passed (at least one each),
// so the load stays at --nodes doors. Each caller's run ends by --deadline, and the whole run
// by --seconds and --deadline and a margin for the last doors' ends: past that, the nodes still
// at work are named, their doors killed, and the run fails. The work folder (in TMPDIR unless
// --work names one) is removed afterwards; --keep keeps it, --keep-failed keeps it when a run
// failed, and a failed caller's door's error output is printed with its failure either way.
// Exit code 0 when every caller's run passed, 1 when one failed, 2 for a bad command line.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/soak/soak_check.h"
#include "tests/soak/soak_layout.h"
#include "tests/soak/soak_node.h"
#include "tests/soak/soak_plan.h"

namespace {

using soak::Clock;

struct Options {
  soak::SoakSettings settings;
  int nodes = 32;
  int seconds = 0;
  std::uint64_t seed = 1;
  bool keep = false;
  bool keepFailed = false;
  soak::Pacing pacing = soak::Pacing::kNever;
  int replayNode = 0;  // --replay NODE:SEED runs that one caller alone
  std::uint64_t replaySeed = 0;
};

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--keep" || name == "--keep-failed") {
      (name == "--keep" ? options.keep : options.keepFailed) = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    try {
      if (name == "--door") {
        options.settings.door = value;
      } else if (name == "--records") {
        options.settings.records = value;
      } else if (name == "--work") {
        options.settings.work = value;
      } else if (name == "--nodes") {
        options.nodes = std::stoi(value);
      } else if (name == "--seconds") {
        options.seconds = std::stoi(value);
      } else if (name == "--seed") {
        options.seed = std::stoull(value);
      } else if (name == "--pace") {
        if (value == "never") {
          options.pacing = soak::Pacing::kNever;
        } else if (value == "sometimes") {
          options.pacing = soak::Pacing::kSometimes;
        } else if (value == "always") {
          options.pacing = soak::Pacing::kAlways;
        } else {
          return false;
        }
      } else if (name == "--replay") {
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos) return false;
        options.replayNode = std::stoi(value.substr(0, colon));
        options.replaySeed = std::stoull(value.substr(colon + 1));
        options.keep = true;
      } else if (name == "--deadline") {
        options.settings.deadline = std::chrono::seconds(std::stoi(value));
      } else {
        return false;
      }
    } catch (const std::exception&) {
      return false;
    }
  }
  return !options.settings.door.empty() && !options.settings.records.empty() &&
         options.nodes >= 1 && options.nodes <= 255 && options.seconds >= 0;
}

// Each caller's seed comes from the run's seed, the node and the caller's turn on it, so one
// failing caller can be run again alone.
std::uint64_t CallerSeed(std::uint64_t seed, int node, int turn) {
  std::uint64_t mixed = seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(node) * 1000003 +
                        static_cast<std::uint64_t>(turn);
  mixed ^= mixed >> 31;
  return mixed * 0xBF58476D1CE4E5B9ULL;
}

struct Totals {
  std::mutex mutex;
  int callers = 0;
  int hangUps = 0;
  int dropsChecked = 0;
  int carrierLost = 0;   // drop files with carrierLost set
  int carrierExact = 0;  // callers whose behaviour fixes carrierLost to one value
  int failed = 0;
  double doorCpu = 0;
  double doorWall = 0;
  double maxCpu = 0;
  double maxWall = 0;
  std::string slowest;  // the caller whose door ran longest
  std::map<std::string, int> behaviours;
  std::map<std::string, int> scripts;

  void Add(const soak::NodeOutcome& outcome, const std::string& keptAt,
           const std::string& doorErrors) {
    std::lock_guard lock(mutex);
    ++callers;
    if (outcome.caller.hungUp) ++hangUps;
    if (outcome.dropChecked) ++dropsChecked;
    if (outcome.carrierLost) ++carrierLost;
    const soak::CarrierExpectation carrier =
        soak::ExpectedCarrierLost(outcome.plan, outcome.caller);
    if (carrier.mayBeClear != carrier.mayBeSet) ++carrierExact;
    doorCpu += outcome.cpuSeconds;
    doorWall += outcome.wallSeconds;
    maxCpu = std::max(maxCpu, outcome.cpuSeconds);
    if (outcome.wallSeconds > maxWall) {
      maxWall = outcome.wallSeconds;
      slowest = outcome.plan.Describe();
    }
    ++behaviours[soak::BehaviourName(outcome.plan.behaviour)];
    ++scripts[outcome.plan.script->name];
    if (outcome.failures.empty()) return;
    ++failed;
    std::printf("FAIL (again alone: --replay %d:%llu)\n", outcome.plan.node,
                static_cast<unsigned long long>(outcome.plan.seed));
    std::printf("FAIL %s\n", outcome.plan.Describe().c_str());
    for (const std::string& failure : outcome.failures) std::printf("     %s\n", failure.c_str());
    if (!doorErrors.empty()) {
      std::printf("     the door's error output:\n%s\n", doorErrors.c_str());
    }
    if (!keptAt.empty()) std::printf("     kept in %s\n", keptAt.c_str());
    std::fflush(stdout);
  }
};

// What the door said on its standard error, at most a few lines of it.
std::string DoorErrors(const std::string& folder) {
  constexpr std::size_t kShown = 2000;
  std::string errors = soak::ReadFile(folder + "/door.err");
  if (errors.size() > kShown) errors = errors.substr(0, kShown) + "...";
  while (!errors.empty() && errors.back() == '\n') errors.pop_back();
  return errors;
}

// The slots that have finished, for the main thread's wait on them.
struct Finished {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

void RunSlot(const Options& options, int node, Clock::time_point end, Totals& totals,
             Finished& finished) {
  for (int turn = 0;; ++turn) {
    const soak::CallerPlan plan =
        soak::DrawPlan(node, CallerSeed(options.seed, node, turn), options.pacing);
    soak::NodeOutcome outcome = soak::RunNode(plan, options.settings);
    std::string keptAt;
    std::string errors;
    if (!outcome.failures.empty()) {
      errors = DoorErrors(soak::NodeFolder(options.settings, node));
      if (options.keep || options.keepFailed) {
        // The node's folder is laid out afresh for its next caller; keep this one's.
        keptAt = options.settings.work + "/failed-node" + std::to_string(node) + "-turn" +
                 std::to_string(turn);
        std::error_code ignored;
        std::filesystem::rename(soak::NodeFolder(options.settings, node), keptAt, ignored);
      }
    }
    totals.Add(outcome, keptAt, errors);
    if (Clock::now() >= end) break;
  }
  std::lock_guard lock(finished.mutex);
  ++finished.count;
  finished.changed.notify_all();
}

std::string MakeWorkFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lumbrack-soak-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

void PrintCounts(const char* title, const std::map<std::string, int>& counts) {
  std::printf("%s:", title);
  for (const auto& [name, count] : counts) std::printf(" %s %d", name.c_str(), count);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: lumbrack-soak --door PATH --records PATH [--nodes 1..255] [--seconds S]"
                 " [--seed N] [--deadline S] [--pace never|sometimes|always] [--work DIR] [--keep]"
                 " [--keep-failed] [--replay NODE:SEED]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  // The doors run in their BBS folders.
  options.settings.door = std::filesystem::absolute(options.settings.door);
  options.settings.records = std::filesystem::absolute(options.settings.records);
  const bool ownWork = options.settings.work.empty();
  if (ownWork) options.settings.work = MakeWorkFolder();
  std::filesystem::create_directories(options.settings.work);
  std::printf("soak: %d nodes, %d seconds, seed %llu, deadline %llds, in %s\n", options.nodes,
              options.seconds, static_cast<unsigned long long>(options.seed),
              static_cast<long long>(options.settings.deadline.count()),
              options.settings.work.c_str());
  std::fflush(stdout);

  Totals totals;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(options.seconds);
  // A turn that starts just before `end` may take its deadline, then the debugger's look at a
  // hung door, its stop and the drop file's check.
  const Clock::time_point runDeadline = end + options.settings.deadline + std::chrono::seconds(60);
  bool overran = false;
  if (options.replayNode != 0) {
    const soak::CallerPlan plan =
        soak::DrawPlan(options.replayNode, options.replaySeed, options.pacing);
    const soak::NodeOutcome outcome = soak::RunNode(plan, options.settings);
    const std::string folder = soak::NodeFolder(options.settings, plan.node);
    totals.Add(outcome, folder, outcome.failures.empty() ? "" : DoorErrors(folder));
    options.nodes = 1;
  } else {
    Finished finished;
    std::vector<std::thread> slots;
    for (int node = 1; node <= options.nodes; ++node) {
      slots.emplace_back(RunSlot, std::cref(options), node, end, std::ref(totals),
                         std::ref(finished));
    }
    std::unique_lock lock(finished.mutex);
    overran = !finished.changed.wait_until(lock, runDeadline,
                                           [&] { return finished.count == options.nodes; });
    lock.unlock();
    if (overran) {
      std::printf(
          "FAIL the run passed its own deadline (%lld s); nodes still at work:\n",
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::seconds>(runDeadline - start).count()));
      for (const std::string& node : soak::StopRunningNodes()) {
        std::printf("     %s\n", node.c_str());
      }
      std::fflush(stdout);
      // The slots' threads may be held in a wait of their own: leave them to the exit.
      for (std::thread& slot : slots) slot.detach();
    } else {
      for (std::thread& slot : slots) slot.join();
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const double childCpu =
      static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
      static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;

  std::printf("nodes: %d\n", options.nodes);
  std::printf("callers: %d\n", totals.callers);
  std::printf("hang-ups: %d\n", totals.hangUps);
  std::printf(
      "drop files checked: %d (carrierLost set in %d; fixed by the caller's behaviour in %d)\n",
      totals.dropsChecked, totals.carrierLost, totals.carrierExact);
  std::printf("failures: %d\n", totals.failed);
  std::printf("wall time: %.1f s\n", wall);
  std::printf("peak concurrent doors: %d\n", soak::PeakConcurrentDoors());
  std::printf("CPU of all children (doors and record tool): %.2f s\n", childCpu);
  std::printf("CPU of the doors: %.2f s, per caller's run %.1f ms (most %.1f ms)\n", totals.doorCpu,
              1000 * totals.doorCpu / std::max(1, totals.callers), 1000 * totals.maxCpu);
  std::printf(
      "CPU per running door: %.2f%% of one core (door run %.2f s on average, longest %.2f s)\n",
      100 * totals.doorCpu / std::max(1e-9, totals.doorWall),
      totals.doorWall / std::max(1, totals.callers), totals.maxWall);
  std::printf("longest door run: %s\n", totals.slowest.c_str());
  PrintCounts("callers", totals.behaviours);
  PrintCounts("sysops", totals.scripts);

  const bool passed = totals.failed == 0 && !overran;
  if (ownWork && !options.keep && (passed || !options.keepFailed)) {
    std::error_code ignored;
    std::filesystem::remove_all(options.settings.work, ignored);
  } else {
    std::printf("kept: %s\n", options.settings.work.c_str());
  }
  std::fflush(stdout);
  if (overran) std::_Exit(1);  // without waiting for the slots that are still held
  return passed ? 0 : 1;
}
