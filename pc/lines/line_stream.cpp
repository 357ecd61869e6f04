#include "pc/lines/line_stream.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pc {
namespace {

// The caller's bytes the line holds before it stops reading (the sender then waits on the
// connection's own flow control), and the door's bytes before Send waits for the writer.
constexpr std::size_t kInputLimit = 64 * 1024;
constexpr std::size_t kOutputLimit = 1024 * 1024;
constexpr std::size_t kReadChunk = 4096;
// A pipe that polls writable takes this much without blocking.
constexpr std::size_t kPlainWriteChunk = 4096;
constexpr int kModemPollMilliseconds = 20;
// After a write the writer waits this long for more before it sleeps, and Send does not wake
// it meanwhile: the door's bytes then go out in a few larger writes instead of a wake-up and a
// write each, and a byte on an idle line still leaves at once. Past kEagerWrite bytes the
// writer goes without waiting out the rest.
constexpr auto kLinger = std::chrono::microseconds(100);
constexpr std::size_t kEagerWrite = 16 * 1024;
constexpr auto kFinishWait = std::chrono::seconds(2);

int MakeEventFd() {
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  return fd;
}

void Raise(int eventFd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(eventFd, &one, sizeof one);
}

void Lower(int eventFd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(eventFd, &count, sizeof count);
}

// The modem inputs in one byte, so Inputs, which the UART asks on every access, takes no lock.
constexpr std::uint8_t kCts = 0x01;
constexpr std::uint8_t kDsr = 0x02;
constexpr std::uint8_t kRi = 0x04;
constexpr std::uint8_t kDcd = 0x08;

std::uint8_t Pack(const ModemInputs& inputs) {
  return static_cast<std::uint8_t>((inputs.cts ? kCts : 0) | (inputs.dsr ? kDsr : 0) |
                                   (inputs.ri ? kRi : 0) | (inputs.dcd ? kDcd : 0));
}

ModemInputs Unpack(std::uint8_t bits) {
  return {(bits & kCts) != 0, (bits & kDsr) != 0, (bits & kRi) != 0, (bits & kDcd) != 0};
}

bool Retry(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

// The line's threads take no signals: SIGTERM and SIGHUP belong to the machine's main line,
// and a write to a closed pipe must fail with EPIPE instead of ending the program.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

StreamLine::StreamLine(StreamEnds ends, StreamOptions options)
    : ends_(ends),
      options_(std::move(options)),
      codec_(options_.coding.telnet == TelnetMode::kPassive) {
  eventFd_ = MakeEventFd();
  try {
    stopFd_ = MakeEventFd();
  } catch (...) {
    close(eventFd_);
    throw;
  }
  PublishInputsLocked();  // no thread runs yet
  if (options_.coding.telnet != TelnetMode::kOff) codec_.Start(pending_);
  const SignalsBlocked blocked;  // the threads inherit the mask
  try {
    reader_ = std::thread([this] { ReadLoop(); });
    writer_ = std::thread([this] { WriteLoop(); });
  } catch (...) {
    Stop();
    close(eventFd_);
    close(stopFd_);
    throw;
  }
}

void StreamLine::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  drained_.notify_all();
  room_.notify_all();
  Raise(stopFd_);
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
}

StreamLine::~StreamLine() {
  Stop();
  if (ends_.owned) {
    close(ends_.in);
    if (ends_.out != ends_.in) close(ends_.out);
  }
  close(eventFd_);
  close(stopFd_);
}

void StreamLine::Send(std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  if (!connected_ || finished_ || bytes.empty()) return;
  if (pending_.size() >= kOutputLimit) {
    // The caller does not read: hold the door as a full line would, until the connection
    // takes bytes again or goes.
    drained_.wait(lock, [&] { return pending_.size() < kOutputLimit || !connected_ || stopping_; });
    if (!connected_ || stopping_) return;
  }
  const std::size_t before = pending_.size();
  if (options_.coding.utf8) {
    scratch_.clear();
    Utf8Translator::Encode(bytes, scratch_);
    bytes = scratch_;
  }
  if (options_.coding.telnet != TelnetMode::kOff) {
    codec_.Encode(bytes, pending_);
  } else {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  const bool asleep = !writing_ && !lingering_;
  const bool wake =
      asleep ? before == 0 : lingering_ && before < kEagerWrite && pending_.size() >= kEagerWrite;
  if (wake) work_.notify_one();
}

void StreamLine::Receive(std::vector<std::uint8_t>& into) {
  // The reader raises after every arrival, so nothing new came unless the flag is up.
  // A plain load first: the UART asks at every register access, and mostly nothing came.
  if (!raised_.load(std::memory_order_relaxed) || !raised_.exchange(false)) return;
  Lower(eventFd_);
  const std::lock_guard lock(mutex_);
  if (input_.empty()) return;
  into.insert(into.end(), input_.begin(), input_.end());
  input_.clear();
  room_.notify_one();
}

ModemInputs StreamLine::Inputs() {
  return Unpack(inputs_.load(std::memory_order_acquire));
}

void StreamLine::PublishInputsLocked() {
  inputs_.store(connected_ ? Pack(deviceLines_) : Pack({}), std::memory_order_release);
}

void StreamLine::Finish() {
  {
    std::unique_lock lock(mutex_);
    if (finished_) return;
    flush_ = true;
    work_.notify_all();
    drained_.wait_for(lock, kFinishWait,
                      [&] { return (pending_.empty() && !writing_) || !connected_; });
    finished_ = true;
  }
  // A socket tells the caller that nothing more comes; a writer still stuck on a caller who
  // does not read fails at once and gives up.
  if (ends_.socket) shutdown(ends_.out, SHUT_WR);
}

void StreamLine::Signal() {
  // The flag goes up after the raise, so the last raise always leaves it set for the Receive
  // that reads the descriptor down.
  Raise(eventFd_);
  raised_ = true;
}

void StreamLine::HangUp() {
  {
    const std::lock_guard lock(mutex_);
    if (!connected_) return;
    connected_ = false;
    pending_.clear();
    PublishInputsLocked();
  }
  work_.notify_all();
  drained_.notify_all();
  Signal();
}

void StreamLine::PollModemLines() {
  const std::optional<ModemInputs> lines = options_.modemLines();
  bool changed = false;
  {
    const std::lock_guard lock(mutex_);
    const ModemInputs now = lines.value_or(ModemInputs{true, true, false, true});
    changed = !(now == deviceLines_);
    deviceLines_ = now;
    PublishInputsLocked();
  }
  if (changed) Signal();
}

void StreamLine::ReadLoop() {
  bool watchModem = static_cast<bool>(options_.modemLines);
  if (watchModem && !options_.modemLines()) watchModem = false;  // a pty: no lines to watch
  if (watchModem) PollModemLines();

  std::vector<std::uint8_t> chunk(kReadChunk);
  std::vector<std::uint8_t> unwrapped;  // the caller's data without telnet
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return input_.size() < kInputLimit || stopping_; });
      if (stopping_) return;
    }
    pollfd waits[] = {{ends_.in, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int ready = poll(waits, 2, watchModem ? kModemPollMilliseconds : -1);
    if (ready < 0 && !Retry(errno)) {
      HangUp();
      return;
    }
    if (waits[1].revents != 0) return;
    if (watchModem) PollModemLines();
    if (ready <= 0 || waits[0].revents == 0) continue;

    const ssize_t got = ends_.socket ? recv(ends_.in, chunk.data(), chunk.size(), MSG_DONTWAIT)
                                     : read(ends_.in, chunk.data(), chunk.size());
    if (got < 0 && Retry(errno)) continue;
    if (got <= 0) {  // end of input, a reset, or a tty whose other side went
      HangUp();
      return;
    }
    const std::span<const std::uint8_t> arrived(chunk.data(), static_cast<std::size_t>(got));
    bool answered = false;
    bool news = false;
    {
      const std::lock_guard lock(mutex_);
      std::span<const std::uint8_t> data = arrived;
      if (options_.coding.telnet != TelnetMode::kOff) {
        const std::size_t before = pending_.size();
        unwrapped.clear();
        codec_.Decode(arrived, unwrapped, pending_);
        answered = pending_.size() != before;
        data = unwrapped;
      }
      const std::size_t before = input_.size();
      if (options_.coding.utf8) {
        utf8_.Decode(data, input_);
      } else {
        input_.insert(input_.end(), data.begin(), data.end());
      }
      news = input_.size() != before;
    }
    if (answered) work_.notify_one();
    if (news) Signal();
  }
}

void StreamLine::WriteLoop() {
  std::vector<std::uint8_t> taken;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      writing_ = false;
      drained_.notify_all();
      if (pending_.empty() && !flush_) {
        lingering_ = true;
        work_.wait_for(lock, kLinger, [&] {
          return flush_ || stopping_ || !connected_ || pending_.size() >= kEagerWrite;
        });
        lingering_ = false;
      }
      work_.wait(lock, [&] { return !pending_.empty() || stopping_ || !connected_; });
      if (stopping_ || !connected_) return;
      taken.swap(pending_);
      writing_ = true;
    }
    drained_.notify_all();  // room for a Send that waits
    if (!WriteAll(taken)) {
      HangUp();
      return;
    }
    taken.clear();
  }
}

bool StreamLine::WriteAll(std::span<const std::uint8_t> bytes) {
  // A socket says EAGAIN instead of blocking, so it is tried before any wait; a pipe or a tty
  // that may block is written only when it polls writable.
  bool wait = !ends_.socket;
  while (!bytes.empty()) {
    if (wait) {
      pollfd waits[] = {{ends_.out, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
      if (poll(waits, 2, -1) < 0) {
        if (Retry(errno)) continue;
        return false;
      }
      if (waits[1].revents != 0) return true;  // closing: what is left goes nowhere
      if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0) return false;
      if ((waits[0].revents & (POLLOUT | POLLHUP)) == 0) continue;
    }
    const ssize_t put =
        ends_.socket ? send(ends_.out, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                     : write(ends_.out, bytes.data(), std::min(bytes.size(), kPlainWriteChunk));
    if (put < 0) {
      if (!Retry(errno)) return false;  // EPIPE, ECONNRESET, EIO: the caller is gone
      wait = !ends_.socket || errno != EINTR;
      continue;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
    wait = !ends_.socket;
  }
  return true;
}

}  // namespace pc
