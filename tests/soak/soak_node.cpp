/*
 * Runs one door process from start to end and gathers what it did. RunNode lays out the folder,
 * reserves a port, starts the door, connects as soon as it listens, plays the caller, waits for
 * the end and hands the drop file from before and after to CheckNode. Nodes may run on several
 * threads at once: they share only the set of reserved ports, under its mutex, and two atomic
 * counters of running doors. A door must be reaped before its port is released and its status or
 * usage is read.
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
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "tests/soak/soak_check.h"
#include "tests/soak/soak_layout.h"

extern char** environ;

namespace soak {
namespace {

using std::chrono::milliseconds;

constexpr int kPortAttempts = 5;

// Ports handed to doors that may still be listening, so two nodes never get the same one.
std::mutex portsMutex;
std::atomic<int> doorsRunning{0};
std::atomic<int> doorsPeak{0};
std::set<int> portsInUse;

// A port the kernel just had free on 127.0.0.1; the door binds it a moment later.
int FreePort() {
  // Port 0 in the bind asks the kernel for a free port, and getsockname tells which one it chose.
  // Closing the probe frees it for the door, so the kernel may offer the same port to another
  // node; the insert then fails and the loop asks again.
  for (;;) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    const int port = ntohs(address.sin_port);
    std::lock_guard lock(portsMutex);
    if (port != 0 && portsInUse.insert(port).second) return port;
  }
}

void ReleasePort(int port) {
  std::lock_guard lock(portsMutex);
  portsInUse.erase(port);
}

int ConnectTo(int port) {
  // Close-on-exec keeps this socket out of doors that other threads start. A copy held there would
  // keep the connection open after the caller closes it.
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
std::vector<std::string> DoorEnvironment(const CallerPlan& plan, const std::string& drive,
                                         int port) {
  std::vector<std::string> environment = {
      "SYSTEM=C:\\BBS",
      "PC_DRIVE_C=" + drive,
      "PC_COM1=" + plan.LineSetting(port),
      "PC_CONSOLE=headless",
      "PC_SCREEN_DUMP=" + drive + "/screen.txt",
  };
  if (!plan.script->text.empty()) environment.push_back("PC_KEYS=" + drive + "/keys");
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Each name includes its "=", so a longer name that merely begins the same way does not match.
    for (const char* name : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "TSAN_OPTIONS=", "PATH="}) {
      if (text.rfind(name, 0) == 0) environment.push_back(text);
    }
  }
  return environment;
}

// The status and usage mean something only once ended is true.
struct Door {
  pid_t pid = -1;
  bool ended = false;
  int status = 0;
  rusage usage{};
};

pid_t StartDoor(const SoakSettings& settings, const CallerPlan& plan, const std::string& drive,
                int port) {
  const std::string node = std::to_string(plan.node);
  // The words, environment and paths are all built before the fork: another thread may hold the
  // allocator's lock at that moment, and the child would wait for it forever.
  std::vector<std::string> words = {settings.door, node};
  std::vector<std::string> environment = DoorEnvironment(plan, drive, port);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string bbs = drive + "/BBS";
  const std::string out = drive + "/door.out";
  const std::string err = drive + "/door.err";
  const pid_t child = fork();
  // The parent returns here, also with -1 when the fork failed.
  if (child != 0) return child;
  // Only calls that are safe after fork in a threaded program, until exec.
  const int in = open("/dev/null", O_RDONLY);
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The output files are opened before the folder changes, so their paths may be relative. The
  // door's own path is used after the change and would be looked up from the BBS folder if it were
  // relative.
  if (in < 0 || outFd < 0 || errFd < 0 || chdir(bbs.c_str()) != 0) _exit(127);
  dup2(in, STDIN_FILENO);
  dup2(outFd, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

bool Reap(Door& door, bool block) {
  // A reaped pid may be given to another process, so it must not be waited for again. Without
  // block, false means the door still runs or the wait failed.
  if (door.ended) return true;
  for (;;) {
    const pid_t got = wait4(door.pid, &door.status, block ? 0 : WNOHANG, &door.usage);
    if (got == door.pid) {
      door.ended = true;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Where a hung door's threads stand, from the debugger when there is one.
void SaveStacks(pid_t pid, const std::string& drive) {
  if (access("/usr/bin/gdb", X_OK) != 0) return;
  RunToEnd({"/usr/bin/gdb", "-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"}, "",
           drive + "/hang-stacks.txt");
}

// Waits for the door's end until the deadline. A door still running then has its stacks
// saved and is asked to end (its exit procedures run and dump the screen), then killed.
bool AwaitEnd(Door& door, Clock::time_point deadline, const std::string& drive) {
  while (!Reap(door, false)) {
    if (Clock::now() >= deadline) {
      // The stacks come first, while the door still hangs. RunToEnd waits for the debugger, so the
      // three seconds of grace are counted only after it is done.
      SaveStacks(door.pid, drive);
      kill(door.pid, SIGTERM);
      const Clock::time_point grace = Clock::now() + std::chrono::seconds(3);
      while (!Reap(door, false) && Clock::now() < grace) {
        std::this_thread::sleep_for(milliseconds(10));
      }
      if (!door.ended) {
        kill(door.pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait may block; it leaves no zombie and fills in the
        // usage.
        Reap(door, true);
      }
      // False even when the door ended on SIGTERM, since it did not end by itself in time.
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

NodeOutcome RunNode(const CallerPlan& plan, const SoakSettings& settings) {
  NodeOutcome outcome;
  outcome.plan = plan;
  const std::string drive = NodeFolder(settings, plan.node);
  if (std::string error = LayOutNode(plan, settings.records, drive); !error.empty()) {
    outcome.failures.push_back(error);
    return outcome;
  }
  // Read before the start, because the door rewrites this file in place of the original values.
  const std::string before = ReadFile(drive + "/BBS/VQDOOR." + std::to_string(plan.node));

  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    const int port = FreePort();
    const Clock::time_point start = Clock::now();
    // Each try gets the full time, and the caller and the door share this one deadline.
    const Clock::time_point deadline = start + settings.deadline;
    Door door;
    door.pid = StartDoor(settings, plan, drive, port);
    if (door.pid >= 0) {
      const int running = ++doorsRunning;
      int peak = doorsPeak.load();
      // A failed exchange loads the current peak into peak. If this thread counted 5 and another
      // has meanwhile stored 6, the loop ends and the 6 stays.
      while (running > peak && !doorsPeak.compare_exchange_weak(peak, running)) {
      }
    }
    if (door.pid < 0) {
      ReleasePort(port);
      outcome.failures.push_back("could not start the door");
      return outcome;
    }
    int line = -1;
    // Connecting fails until the door listens. Reap is asked each time so that a door that has
    // already ended is not waited for until the deadline.
    while (line < 0 && !Reap(door, false) && Clock::now() < deadline) {
      line = ConnectTo(port);
      if (line < 0) std::this_thread::sleep_for(milliseconds(5));
    }
    if (line >= 0) {
      outcome.started = true;
      outcome.caller = RunCaller(plan, line, deadline);
    }
    const bool inTime = AwaitEnd(door, deadline, drive);
    --doorsRunning;
    // Released only after the door is reaped; earlier, another node could be given a port that is
    // still in use.
    ReleasePort(port);
    outcome.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.cpuSeconds = Seconds(door.usage.ru_utime) + Seconds(door.usage.ru_stime);
    outcome.killed = !inTime;
    // A door ended by a signal has no exit code: on a first try signal 11 leaves exitCode at -1
    // and sets signal to 11.
    if (WIFEXITED(door.status)) outcome.exitCode = WEXITSTATUS(door.status);
    if (WIFSIGNALED(door.status)) outcome.signal = WTERMSIG(door.status);
    const std::string errors = ReadFile(drive + "/door.err");
    // Another program took the port between our look and the door's bind: try another.
    if (!outcome.started && outcome.exitCode == 1 &&
        errors.find("cannot listen") != std::string::npos) {
      ++outcome.portRetries;
      continue;
    }
    const std::string after = ReadFile(drive + "/BBS/VQDOOR." + std::to_string(plan.node));
    outcome.failures = CheckNode(outcome, before, after, errors);
    return outcome;
  }
  // Reached only when all five tries ended with the port taken; every other outcome returns from
  // inside the loop.
  outcome.failures.push_back("no free port after " + std::to_string(kPortAttempts) + " tries");
  return outcome;
}

}  // namespace soak
