// The physical limit of one short call, the yardstick of the short-call benchmark: a native
// program that does the file and socket work of the door's shortest call and nothing else. It is
// started as the door is (the node number as its argument, in the BBS folder, the caller's line
// in PC_COM1=tcp-listen:HOST:PORT), and it
// - reads CONFIG.<node> and VQDOOR.<node>,
// - listens, says so on standard error as the door does, and accepts one caller,
// - sends a screen of about the door's size that ends in the pause prompt,
// - waits for Space or Enter, then sends the prompt's erasure and the rest of the message,
// - writes the drop record back through VQNEW<node>.TMP, committed to the disk, renamed over
//   VQDOOR.<node>, and the folder committed, unless the file still holds exactly that record
//   (with NATIVE_CHANGE_RECORD set, its last byte is changed first, as a call that changed the
//   record would),
// - closes the connection and exits 0. Any failure exits 1 with the reason on standard error.
// Without PC_COM1 it is the yardstick of a local run: the screen and the answer go to standard
// output, where the door's local screen would be, and the record is saved the same way.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kScreenBytes = 940;
constexpr std::size_t kPromptWidth = 27;  // the characters the door's pause prompt shows

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "native_short_call: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::string ReadWhole(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open " + name);
  std::string bytes;
  char buffer[16384];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read " + name);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
}

void WriteAll(int fd, std::string_view bytes, const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(what);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The record saved as the door saves it: a new file with the old one's mode, committed, put in
// the old one's place in one step, and the folder's new name committed too.
void SaveRecord(const std::string& name, const std::string& temporary, const std::string& bytes) {
  struct stat old {};
  if (stat(name.c_str(), &old) != 0) Fail("stat " + name);
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail("create " + temporary);
  WriteAll(fd, bytes, "write " + temporary);
  if (fchmod(fd, old.st_mode & 07777) != 0) Fail("chmod " + temporary);
  if (fsync(fd) != 0) Fail("fsync " + temporary);
  if (close(fd) != 0) Fail("close " + temporary);
  if (rename(temporary.c_str(), name.c_str()) != 0) Fail("rename " + temporary);
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fsync(folder) != 0) Fail("fsync the folder");
  close(folder);
}

// The record saved as the door saves it at its end: left alone when the file holds it already.
void SaveRecordUnlessHeld(const std::string& name, const std::string& temporary,
                          const std::string& bytes) {
  if (ReadWhole(name) != bytes) SaveRecord(name, temporary, bytes);
}

// PC_COM1's port in tcp-listen:[HOST:]PORT[,options]; the host is always the loopback here.
std::uint16_t ListenPort() {
  const char* line = std::getenv("PC_COM1");
  const std::string_view prefix = "tcp-listen:";
  if (line == nullptr || std::string_view(line).substr(0, prefix.size()) != prefix) {
    errno = EINVAL;
    Fail("PC_COM1 must be tcp-listen:[HOST:]PORT");
  }
  std::string address(std::string_view(line).substr(prefix.size()));
  address = address.substr(0, address.find(','));
  return static_cast<std::uint16_t>(std::atoi(address.substr(address.rfind(':') + 1).c_str()));
}

int AcceptCaller(std::uint16_t port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0) {
    Fail("listen");
  }
  std::fprintf(stderr, "waiting for a caller on 127.0.0.1:%u\n", port);
  const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (caller < 0) Fail("accept");
  close(listener);
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return caller;
}

// A screen of colour codes and text of about the door's size, the pause prompt last.
std::string Screen() {
  const std::string prompt =
      "\x1b[0;32m(\x1b[33mPause\x1b[32m)\x1b[34m...\x1b[32mSpace to Resume"
      "\x1b[33m:\x1b[37m ";
  std::string screen = "\x1b[2J\x1b[H";
  for (int row = 0; screen.size() + prompt.size() < kScreenBytes; ++row) {
    screen += "\x1b[1;3" + std::to_string(row % 8) + "m";
    screen += std::string(40, static_cast<char>('A' + row % 26)) + "\r\n";
  }
  screen.resize(kScreenBytes - prompt.size(), ' ');
  return screen + prompt;
}

void WaitForSpaceOrEnter(int caller) {
  for (;;) {
    char key = 0;
    const ssize_t got = read(caller, &key, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) Fail("the caller hung up at the pause");
    if (key == ' ' || key == '\r') return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: native_short_call NODE\n");
    return 1;
  }
  const std::string node = argv[1];
  const std::string config = ReadWhole("CONFIG." + node);
  std::string drop = ReadWhole("VQDOOR." + node);
  if (config.empty() || drop.empty()) {
    errno = EINVAL;
    Fail("empty records");
  }

  if (std::getenv("NATIVE_CHANGE_RECORD") != nullptr && !drop.empty()) drop.back() ^= 1;

  std::string answer;
  for (std::size_t i = 0; i < kPromptWidth; ++i) answer += "\b \b";
  answer += " and the message base is yours.\r\n";
  if (std::getenv("PC_COM1") == nullptr) {
    WriteAll(STDOUT_FILENO, Screen() + answer, "show the screen");
    SaveRecordUnlessHeld("VQDOOR." + node, "VQNEW" + node + ".TMP", drop);
    return 0;
  }

  const int caller = AcceptCaller(ListenPort());
  WriteAll(caller, Screen(), "send the screen");
  WaitForSpaceOrEnter(caller);
  WriteAll(caller, answer, "send the answer");

  SaveRecordUnlessHeld("VQDOOR." + node, "VQNEW" + node + ".TMP", drop);
  close(caller);
  return 0;
}
