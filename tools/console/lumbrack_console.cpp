// lumbrack-console: the sysop's terminal for a door that serves its console on a Unix socket
// (PC_CONSOLE=socket:PATH, lumbrack-door's --console PATH). The door's screen is copied here and
// shown by the emulated PC's own terminal front end; the keys typed go to the door. See
// lumbrack-console(1).
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/console/console_client.h"
#include "pc/terminal/terminal_display.h"

namespace {

constexpr char kUsage[] =
    "usage: lumbrack-console PATH\n"
    "\n"
    "Attaches this terminal to the sysop's console of a running Lumbrack door on the Unix\n"
    "socket PATH (the door's PC_CONSOLE=socket:PATH, or lumbrack-door --console PATH): shows\n"
    "the door's screen and sends it the keys typed here. Ctrl-] detaches; the door runs on.\n"
    "A console that attaches while another is attached takes over from it.\n"
    "\n"
    "Exit code: 0 when detached or when the door ended the connection, 1 when the connection\n"
    "broke, 2 when it could not attach, 128 plus the signal that ended it.\n"
    "See lumbrack-console(1).\n";

constexpr int kLost = 1;
constexpr int kCannotAttach = 2;
constexpr int kSignalExitBase = 128;
constexpr auto kPatience = std::chrono::seconds(5);  // for the door's hello
// The signals that end the console; they come through a signalfd, so the terminal is given back.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

int Fail(const std::string& reason, int code) {
  std::fprintf(stderr, "lumbrack-console: %s\n", reason.c_str());
  return code;
}

int EndingSignalFd() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kEndingSignals) sigaddset(&signals, signal);
  // Blocked before any thread starts, so every thread has them blocked and only the signalfd
  // takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

int SignalTaken(int fd) {
  signalfd_siginfo info{};
  if (read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return SIGTERM;
  return static_cast<int>(info.ssi_signo);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("lumbrack-console %s\n", LUMBRACK_VERSION);
    return 0;
  }
  if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
    std::fputs(kUsage, stderr);
    return kCannotAttach;
  }
  const std::string path = argv[1];
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return Fail("standard input and output must be the sysop's terminal", kCannotAttach);
  }
  // A door that has gone ends the connection, not the program.
  std::signal(SIGPIPE, SIG_IGN);
  const int signals = EndingSignalFd();
  if (signals < 0) return Fail(std::string("signalfd: ") + std::strerror(errno), kCannotAttach);

  pc::console::ConsoleClient client;
  if (auto attached = client.Attach(path, kPatience); !attached) {
    return Fail(attached.error().message, kCannotAttach);
  }
  pc::TerminalDisplay display(client.Video(), client.VideoHardware(), client.Keyboard());
  if (auto started = display.Start(); !started) {
    return Fail("the terminal: " + started.error().message, kCannotAttach);
  }
  const pc::console::ConsoleClient::Outcome outcome = client.Run(display, signals);
  display.Stop();

  using End = pc::console::ConsoleClient::End;
  switch (outcome.end) {
    case End::kDetached:
      return Fail("detached; the door runs on", 0);
    case End::kGoodbye:
      return Fail(outcome.text, 0);
    case End::kInterrupted:
      return kSignalExitBase + SignalTaken(signals);
    case End::kLost:
      break;
  }
  return Fail(path + ": " + outcome.text, kLost);
}
