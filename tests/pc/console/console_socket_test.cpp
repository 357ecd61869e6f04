// The console's socket in the file system: made owner-only where nothing is or where a stale
// socket lies, never over anything else, and removed at the end only while it is still the one
// made.
#include "pc/console/console_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/failure_of.h"
#include "tests/support/temp_dir.h"

namespace pc::console {
namespace {

using testing_support::FailureOf;
using testing_support::PathExists;
using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return status;
}

bool IsSocket(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// A socket at `path` that someone listens on, or (closed at once) a stale one.
int ListeningSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(fd, 1), 0);
  return fd;
}

// A console's connection to `path`, or -1 after a failed expectation.
int ConnectedOrMinusOne(const std::string& path) {
  const Result<int> connected = ConnectToConsole(path);
  EXPECT_EQ(FailureOf(connected), std::nullopt);
  return connected.value_or(-1);
}

TEST(ConsoleListenerTest, MakesAnOwnerOnlySocketAndRemovesItAtTheEnd) {
  TempDir folder;
  const std::string path = folder / "console.sock";
  const mode_t saved = umask(0);  // however open the sysop's umask
  {
    ConsoleListener listener;
    EXPECT_EQ(FailureOf(listener.Listen(path)), std::nullopt);
    umask(saved);
    ASSERT_TRUE(IsSocket(path));
    EXPECT_EQ(StatusOf(path).st_mode & 0777, 0600u);
    EXPECT_EQ(StatusOf(path).st_uid, geteuid());
    const int connected = ConnectedOrMinusOne(path);
    EXPECT_GE(listener.Accept(), 0);
    EXPECT_EQ(listener.Accept(), -1) << "nobody else is waiting";
    close(connected);
  }
  EXPECT_FALSE(PathExists(path));
}

// A socket that a killed door left behind is nobody's: it is taken over.
TEST(ConsoleListenerTest, ReplacesAStaleSocket) {
  TempDir folder;
  const std::string path = folder / "console.sock";
  close(ListeningSocket(path));
  ASSERT_TRUE(IsSocket(path));
  ConsoleListener listener;
  EXPECT_EQ(FailureOf(listener.Listen(path)), std::nullopt);
  const int connected = ConnectedOrMinusOne(path);
  close(connected);
}

// Anything else at the path is left exactly as it was, with the reason why.
TEST(ConsoleListenerTest, LeavesAloneWhatIsNotAStaleSocket) {
  TempDir folder;
  const std::string target = folder / "precious";
  WriteWholeFile(target, "keep me");
  int live = -1;
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  } rows[] = {
      {"a file", [](const std::string& p) { WriteWholeFile(p, "data"); },
       "something other than a socket is there, and it is left alone"},
      {"a link to a file",
       [&](const std::string& p) { std::filesystem::create_symlink(target, p); },
       "something other than a socket is there, and it is left alone"},
      {"a link to nowhere",
       [&](const std::string& p) { std::filesystem::create_symlink(folder / "nowhere", p); },
       "something other than a socket is there, and it is left alone"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       "something other than a socket is there, and it is left alone"},
      {"a socket someone listens on", [&](const std::string& p) { live = ListeningSocket(p); },
       "another program listens on the socket there (another door?)"},
  };
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder / ("thing" + std::to_string(index++));
    row.make(path);
    const struct stat before = StatusOf(path);
    ConsoleListener listener;
    EXPECT_EQ(FailureOf(listener.Listen(path)), path + ": " + row.reason);
    EXPECT_EQ(listener.Fd(), -1);
    listener.Close();
    const struct stat after = StatusOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  EXPECT_EQ(ReadWholeFile(target), "keep me");
  EXPECT_FALSE(PathExists(folder / "nowhere"));
  close(live);
}

// A stale socket of another user's is not this user's to remove.
TEST(ConsoleListenerTest, LeavesAnotherUsersSocketAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a socket to another user";
  TempDir folder;
  const std::string path = folder / "console.sock";
  close(ListeningSocket(path));
  ASSERT_EQ(lchown(path.c_str(), 12345, 12345), 0);
  ConsoleListener listener;
  EXPECT_EQ(FailureOf(listener.Listen(path)),
            path + ": the socket there belongs to another user, and it is left alone");
  EXPECT_EQ(StatusOf(path).st_uid, 12345u);
}

TEST(ConsoleListenerTest, ExplainsAPathItCannotHave) {
  TempDir folder;
  ConsoleListener listener;
  const std::string missing = folder / "no-such-folder/console.sock";
  EXPECT_EQ(FailureOf(listener.Listen(missing)),
            missing + ": cannot make the socket: No such file or directory");
  const std::string longPath = folder.Path() + "/" + std::string(120, 'n');
  EXPECT_EQ(FailureOf(listener.Listen(longPath)),
            longPath + ": a socket's path may have at most 107 bytes");
  EXPECT_EQ(FailureOf(listener.Listen("")), "the socket's path is empty");
}

// Only the socket made here is removed: whatever took its place meanwhile stays.
TEST(ConsoleListenerTest, RemovesOnlyItsOwnSocket) {
  TempDir folder;
  const std::string path = folder / "console.sock";
  ConsoleListener listener;
  ASSERT_EQ(FailureOf(listener.Listen(path)), std::nullopt);
  ASSERT_EQ(unlink(path.c_str()), 0);
  WriteWholeFile(path, "someone else's");
  listener.Close();
  EXPECT_EQ(ReadWholeFile(path), "someone else's");
}

TEST(ConnectToConsoleTest, SaysWhyThereIsNoDoor) {
  TempDir folder;
  const std::string missing = folder / "console.sock";
  EXPECT_EQ(
      FailureOf(ConnectToConsole(missing)),
      missing + ": no such socket (is a door running with PC_CONSOLE=socket:" + missing + "?)");
  close(ListeningSocket(missing));  // a door that ended without removing it
  EXPECT_EQ(FailureOf(ConnectToConsole(missing)),
            missing + ": no door listens on it (the door has ended)");
}

}  // namespace
}  // namespace pc::console
