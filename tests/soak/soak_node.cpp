/*
 * Runs a node from start to verdict: lays out its folder, starts the door as a child process,
 * polls the door's error output for the port, plays the caller on that port, then reaps the door
 * and has its exit and drop file checked. One deadline, taken just before the door starts, bounds
 * the wait for the port, the caller and the wait for the end. A table under a mutex holds each
 * running node's stage and door pid, so that another thread can list the nodes and kill their
 * doors; atomic counters track how many doors run at once.
 */
#include "tests/soak/soak_node.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "tests/soak/soak_check.h"
#include "tests/soak/soak_layout.h"

extern char** environ;

namespace soak {
namespace {

using std::chrono::milliseconds;

// What each node is doing now, for a run that outlives its own deadline.
struct Activity {
  // Only a pid above 0 is ever killed; -1 means no door yet, 0 that the door has been reaped.
  pid_t door = -1;
  std::string stage;
};
std::mutex activityMutex;
std::map<int, Activity> activities;
std::atomic<int> doorsRunning{0};
std::atomic<int> doorsPeak{0};

// With the default -1 the pid already noted stays, so a later stage can change the text alone; 0
// clears it.
void SetStage(int node, std::string stage, pid_t door = -1) {
  std::lock_guard lock(activityMutex);
  Activity& activity = activities[node];
  activity.stage = std::move(stage);
  if (door >= 0) activity.door = door;
}

void EndActivity(int node) {
  std::lock_guard lock(activityMutex);
  activities.erase(node);
}

// The port in the door's "waiting for a caller on HOST:PORT" line, once that line is whole.
int ListeningPort(const std::string& errors) {
  static constexpr std::string_view kWaiting = "waiting for a caller on ";
  const std::size_t said = errors.find(kWaiting);
  // Without the newline the port may be cut short: "...:401" could be the start of "...:40123".
  // Returning 0 makes the caller of this function read the file again.
  const std::size_t end = said == std::string::npos ? said : errors.find('\n', said);
  if (end == std::string::npos) return 0;
  const std::size_t colon = errors.rfind(':', end);
  int port = 0;
  const auto [last, error] = std::from_chars(errors.data() + colon + 1, errors.data() + end, port);
  if (colon < said || error != std::errc() || last != errors.data() + end) return 0;
  return port > 0 && port <= 0xFFFF ? port : 0;
}

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

// The sanitizers' settings pass on to the door; nothing else of the soak's environment does.
std::vector<std::string> DoorEnvironment(const CallerPlan& plan, const std::string& drive) {
  std::vector<std::string> environment = {
      "SYSTEM=C:\\BBS",
      "PC_DRIVE_C=" + drive,
      "PC_COM1=" + plan.LineSetting(0),
      "PC_CONSOLE=headless",
      "PC_SCREEN_DUMP=" + drive + "/screen.txt",
  };
  // The key file is named only when the plan's script has text.
  if (!plan.script->text.empty()) environment.push_back("PC_KEYS=" + drive + "/keys");
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    for (const char* name : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "TSAN_OPTIONS=", "PATH="}) {
      // The names include "=", so a match at position 0 means exactly that variable. PATH is
      // passed on along with the sanitizer settings.
      if (text.rfind(name, 0) == 0) environment.push_back(text);
    }
  }
  return environment;
}

// The status and usage mean something only once ended is true; Reap fills them in the same call.
struct Door {
  pid_t pid = -1;
  bool ended = false;
  int status = 0;
  rusage usage{};
};

pid_t StartDoor(const SoakSettings& settings, const CallerPlan& plan, const std::string& drive) {
  const std::string node = std::to_string(plan.node);
  std::vector<std::string> words = {settings.door, node};
  std::vector<std::string> environment = DoorEnvironment(plan, drive);
  std::vector<char*> argv;
  // The pointers lead into the strings of words and environment, so neither vector may change from
  // here to the exec. Everything that allocates is done before the fork.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string bbs = drive + "/BBS";
  const std::string out = drive + "/door.out";
  const std::string err = drive + "/door.err";
  const pid_t child = fork();
  if (child != 0) return child;
  // Only calls that are safe after fork in a threaded program, until exec.
  const int in = open("/dev/null", O_RDONLY);
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The output files are opened before chdir, so a relative drive path still counts from the
  // soak's own directory. A relative door path would count from the BBS folder, as execve runs
  // after it. A failure here or in execve shows as exit code 127.
  if (in < 0 || outFd < 0 || errFd < 0 || chdir(bbs.c_str()) != 0) _exit(127);
  dup2(in, STDIN_FILENO);
  dup2(outFd, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

bool Reap(Door& door, bool block) {
  // A child can be waited for only once, and its pid may be reused afterwards, so later calls
  // answer from the flag.
  if (door.ended) return true;
  for (;;) {
    const pid_t got = wait4(door.pid, &door.status, block ? 0 : WNOHANG, &door.usage);
    if (got == door.pid) {
      door.ended = true;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // Reached when the door still runs (wait4 gave 0) or when the wait itself failed.
    return false;
  }
}

// Where a hung door's threads stand, from the debugger when there is one; the debugger gets a
// bounded time, so a debugger that cannot attach never holds the run up.
void SaveStacks(pid_t pid, const std::string& drive) {
  if (access("/usr/bin/gdb", X_OK) != 0 || access("/usr/bin/timeout", X_OK) != 0) return;
  RunToEnd({"/usr/bin/timeout", "-s", "KILL", "20", "/usr/bin/gdb", "-p", std::to_string(pid),
            "-batch", "-ex", "thread apply all bt"},
           "", drive + "/hang-stacks.txt");
}

// Waits for the door's end until the deadline. A door still running then has its stacks
// saved and is asked to end (its exit procedures run and dump the screen), then killed.
bool AwaitEnd(Door& door, Clock::time_point deadline, const std::string& drive) {
  // The door is reaped before the clock is looked at, so one that has already ended counts as in
  // time even if this check comes late.
  while (!Reap(door, false)) {
    if (Clock::now() >= deadline) {
      SaveStacks(door.pid, drive);
      kill(door.pid, SIGTERM);
      const Clock::time_point grace = Clock::now() + std::chrono::seconds(3);
      while (!Reap(door, false) && Clock::now() < grace) {
        std::this_thread::sleep_for(milliseconds(10));
      }
      if (!door.ended) {
        kill(door.pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait may block. With up to 20 seconds for the debugger
        // and 3 of grace, the whole can end some 23 seconds past the deadline.
        Reap(door, true);
      }
      // False even when the door ended by itself within the grace time: it had missed the
      // deadline, and CheckNode reports it as hung.
      return false;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

int PeakConcurrentDoors() {
  return doorsPeak.load();
}

std::string NodeFolder(const SoakSettings& settings, int node) {
  return settings.work + "/node" + std::to_string(node);
}

// Holds the mutex throughout, so no node can change its stage or leave the table meanwhile. The
// killed doors are not reaped here; that stays with the RunNode waiting for each.
std::vector<std::string> StopRunningNodes() {
  std::lock_guard lock(activityMutex);
  std::vector<std::string> stopped;
  for (const auto& [node, activity] : activities) {
    std::string line = "node " + std::to_string(node) + ": " + activity.stage;
    if (activity.door > 0) {
      kill(activity.door, SIGKILL);
      line += " (its door, process " + std::to_string(activity.door) + ", killed)";
    }
    stopped.push_back(line);
  }
  return stopped;
}

NodeOutcome RunNode(const CallerPlan& plan, const SoakSettings& settings) {
  NodeOutcome outcome;
  outcome.plan = plan;
  const int node = plan.node;
  const std::string drive = NodeFolder(settings, node);
  SetStage(node, "laying out its folder");
  if (std::string error = LayOutNode(plan, settings.records, drive); !error.empty()) {
    EndActivity(node);
    outcome.failures.push_back(error);
    return outcome;
  }
  // Must be read before the door starts, since the door rewrites this file and CheckNode compares
  // the two states.
  const std::string before = ReadFile(drive + "/BBS/VQDOOR." + std::to_string(node));

  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + settings.deadline;
  Door door;
  door.pid = StartDoor(settings, plan, drive);
  if (door.pid < 0) {
    EndActivity(node);
    outcome.failures.push_back("could not start the door");
    return outcome;
  }
  const int running = ++doorsRunning;
  int peak = doorsPeak.load();
  // A failed exchange reloads peak, so the test is made afresh. With running 5 and peak 3, if
  // another thread stores 7 first, 5 > 7 is false and the loop stops without lowering the peak.
  while (running > peak && !doorsPeak.compare_exchange_weak(peak, running)) {
  }
  // The door listens on port 0, any free one, and names it: no other program can be given the
  // same port, so the caller reaches this node's door and no other.
  SetStage(node, "waiting for its door to listen", door.pid);
  int port = 0;
  while (port == 0 && !Reap(door, false) && Clock::now() < deadline) {
    port = ListeningPort(ReadFile(drive + "/door.err"));
    if (port == 0) std::this_thread::sleep_for(milliseconds(2));
  }
  const int line = port == 0 ? -1 : ConnectTo(port);
  if (line >= 0) {
    outcome.started = true;
    SetStage(node, "its caller on port " + std::to_string(port));
    // Blocks until the caller is done. RunCaller closes the socket, so it must not be closed again
    // here.
    outcome.caller = RunCaller(plan, line, deadline);
  } else if (port == 0) {
    outcome.failures.push_back(door.ended ? "the door ended before it listened"
                                          : "the door did not listen by the deadline");
  } else {
    outcome.failures.push_back("the caller could not connect to port " + std::to_string(port) +
                               ": " + std::strerror(errno));
  }
  SetStage(node, "waiting for its door to end");
  // Needed even when no caller got through, so that no door is left running or unreaped.
  const bool inTime = AwaitEnd(door, deadline, drive);
  --doorsRunning;
  // The door is reaped and its pid may soon belong to another process, so 0 takes it out of
  // StopRunningNodes' reach.
  SetStage(node, "checking its drop file", 0);
  // CheckNode allows the time left to fall by this value rounded up plus one: 12.3 seconds allow
  // 14. It must therefore be set before the check.
  outcome.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  outcome.cpuSeconds = Seconds(door.usage.ru_utime) + Seconds(door.usage.ru_stime);
  outcome.killed = !inTime;
  if (WIFEXITED(door.status)) outcome.exitCode = WEXITSTATUS(door.status);
  if (WIFSIGNALED(door.status)) outcome.signal = WTERMSIG(door.status);
  const std::string errors = ReadFile(drive + "/door.err");
  const std::string after = ReadFile(drive + "/BBS/VQDOOR." + std::to_string(node));
  // Comes after the outcome's other fields are filled, because the check reads them. Its findings
  // are added behind any connection failure noted above.
  std::vector<std::string> found = CheckNode(outcome, before, after, errors);
  outcome.failures.insert(outcome.failures.end(), found.begin(), found.end());
  EndActivity(node);
  return outcome;
}

}  // namespace soak
