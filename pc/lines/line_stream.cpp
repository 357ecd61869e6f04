#include "pc/lines/line_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pc {
namespace {

using std::chrono::nanoseconds;

constexpr std::size_t kReadChunk = 4096;
// Reading starts again once the UART has taken this far down.
constexpr std::size_t kResumeReading = StreamLine::kInputLimit / 2;
// One character of the door's takes at most this many wire bytes (UTF-8, or CR NUL, IAC IAC).
constexpr std::size_t kLongestEncoding = 4;
// How the door's bytes go out, in few writes and without delay where it matters:
// - a byte on a line that has been quiet this long, or the first after the program idled,
//   goes out at once: the answer to a key;
// - the rest of a burst goes out from the sending thread once its first byte has waited this
//   long, or once this much waits, and whenever the program idles (Flush);
// - a burst left waiting by a program that neither sends nor idles goes out from the loop a
//   little later.
constexpr nanoseconds kQuietLine = std::chrono::microseconds(500);
constexpr nanoseconds kLinger = std::chrono::milliseconds(1);
// The clock is looked at once in so many bytes of a burst.
constexpr unsigned kBytesBetweenLooks = 64;
constexpr std::size_t kEagerWrite = 16 * 1024;
constexpr nanoseconds kLoopLinger = std::chrono::milliseconds(2);
constexpr auto kModemPollInterval = std::chrono::milliseconds(20);
constexpr auto kFinishWait = std::chrono::seconds(2);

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

// A write to a pipe whose reader has gone raises SIGPIPE, which would end the program: the
// signal is held back for the write and taken away again, and the write just fails with EPIPE.
ssize_t WriteWithoutSigpipe(int fd, const std::uint8_t* bytes, std::size_t size) {
  sigset_t pipeOnly;
  sigset_t saved;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);
  const ssize_t put = write(fd, bytes, size);
  const int error = errno;
  if (put < 0 && error == EPIPE) {
    const timespec none{0, 0};
    sigtimedwait(&pipeOnly, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return put;
}

// A descriptor that is not a socket is made non-blocking for the line's life, so no read or
// write can wait; returns the flags to put back, or -1 when nothing was changed.
int MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return -1;
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  return flags;
}

}  // namespace

StreamLine::StreamLine(EventLoop& loop, StreamEnds ends, StreamOptions options)
    : loop_(loop),
      ends_(ends),
      options_(std::move(options)),
      codec_(options_.coding.telnet == TelnetMode::kPassive) {
  if (!ends_.socket) {
    savedInFlags_ = MakeNonBlocking(ends_.in);
    if (ends_.out != ends_.in) savedOutFlags_ = MakeNonBlocking(ends_.out);
  }
  const std::lock_guard lock(mutex_);
  inSource_ = loop_.Add(ends_.in, 0, [this](short revents) { OnEvents(revents); });
  outSource_ = ends_.out == ends_.in
                   ? inSource_
                   : loop_.Add(ends_.out, 0, [this](short revents) { OnEvents(revents); });
  if (options_.modemLines) {
    modemSource_ = loop_.Add(-1, 0, [this](short) { PollModemLines(); });
    if (const auto lines = options_.modemLines()) {
      watchModem_ = true;
      deviceLines_ = *lines;
      loop_.SetDeadline(modemSource_, EventLoop::Now() + kModemPollInterval);
    }
  }
  if (options_.coding.telnet != TelnetMode::kOff) codec_.Start(out_);
  UpdateInterest();
  PublishLocked();
}

StreamLine::~StreamLine() {
  loop_.Remove(inSource_);
  if (outSource_ != inSource_) loop_.Remove(outSource_);
  if (modemSource_ >= 0) loop_.Remove(modemSource_);
  if (ends_.owned) {
    close(ends_.in);
    if (ends_.out != ends_.in) close(ends_.out);
  }
}

void StreamLine::PublishLocked() {
  receivedCount_.store(received_.size(), std::memory_order_release);
  PublishOutputLocked();
  inputs_.store(connected_ ? Pack(deviceLines_) : Pack({}), std::memory_order_release);
}

inline void StreamLine::PublishOutputLocked() {
  // A line whose connection is gone takes every byte and drops it, as a modem without a
  // carrier would: nothing waits for a caller who is not there.
  const std::size_t waiting = out_.size() - outStart_;
  const bool canSend = !connected_ || finished_ || waiting + kLongestEncoding <= kOutputLimit;
  // Room again for a transmitter that waited: the UART must hear of it, whichever thread made
  // the room (the program's own flush when it idles). Every writer holds the lock, so a load
  // and a store do what an exchange would, without a bus lock at every byte sent.
  const bool couldSend = canSend_.load(std::memory_order_relaxed);
  if (canSend != couldSend) canSend_.store(canSend, std::memory_order_release);
  if (canSend && !couldSend) News();
  const bool hasOutput = connected_ && waiting > 0;
  if (hasOutput != hasOutput_.load(std::memory_order_relaxed)) {
    hasOutput_.store(hasOutput, std::memory_order_release);
  }
}

void StreamLine::UpdateInterest() {
  if (!connected_) {
    loop_.SetEvents(inSource_, 0);
    if (outSource_ != inSource_) loop_.SetEvents(outSource_, 0);
    return;
  }
  // POLLRDHUP stays asked while reading waits, so a hang-up is seen at once.
  const short in = static_cast<short>(POLLRDHUP | (readPaused_ ? 0 : POLLIN));
  const short out = wantWrite_ ? POLLOUT : 0;
  if (outSource_ == inSource_) {
    loop_.SetEvents(inSource_, static_cast<short>(in | out));
  } else {
    loop_.SetEvents(inSource_, in);
    loop_.SetEvents(outSource_, out);
  }
}

ModemInputs StreamLine::Inputs() {
  return Unpack(inputs_.load(std::memory_order_acquire));
}

std::optional<LineCharacter> StreamLine::Receive() {
  if (!HasReceived()) return std::nullopt;
  const std::lock_guard lock(mutex_);
  if (received_.empty()) return std::nullopt;
  const LineCharacter character = received_.front();
  received_.pop_front();
  if (readPaused_ && connected_ && undecoded_.empty() && received_.size() <= kResumeReading) {
    readPaused_ = false;
    UpdateInterest();
  }
  PublishLocked();
  return character;
}

void StreamLine::Encode(std::uint8_t byte) {
  const bool telnet = options_.coding.telnet != TelnetMode::kOff;
  if (!options_.coding.utf8) {
    if (telnet) {
      codec_.Encode(byte, out_);
    } else {
      out_.push_back(byte);
    }
    return;
  }
  std::uint8_t utf8[kLongestEncoding];
  data_.clear();
  Utf8Translator::Encode({&byte, 1}, data_);
  const std::size_t count = std::min(data_.size(), sizeof utf8);
  std::copy_n(data_.begin(), count, utf8);
  if (telnet) {
    codec_.Encode({utf8, count}, out_);
  } else {
    out_.insert(out_.end(), utf8, utf8 + count);
  }
}

void StreamLine::Send(std::uint8_t byte) {
  const std::lock_guard lock(mutex_);
  if (!connected_ || finished_) return;
  const bool wasEmpty = out_.size() == outStart_;
  Encode(byte);
  if (!wantWrite_) {
    if (wasEmpty) {
      const nanoseconds now = EventLoop::Now();
      firstWaiting_ = now;
      bytesSinceLook_ = 0;
      if (idled_ || now - lastWrite_ >= kQuietLine) {
        idled_ = false;
        WriteSome();
      } else if (!flushSoon_) {
        flushSoon_ = true;  // armed once; it stays armed until it comes
        loop_.SetDeadline(outSource_, now + kLoopLinger);
      }
    } else if (out_.size() - outStart_ >= kEagerWrite ||
               (++bytesSinceLook_ >= kBytesBetweenLooks &&
                (bytesSinceLook_ = 0, EventLoop::Now() - firstWaiting_ >= kLinger))) {
      WriteSome();
    }
  }
  // Only the output moved, unless the write found the caller gone.
  if (connected_) {
    PublishOutputLocked();
  } else {
    PublishLocked();
  }
}

void StreamLine::SendAtFinish(std::uint8_t byte) {
  const std::lock_guard lock(mutex_);
  if (connected_) Encode(byte);
}

void StreamLine::SetBreak(bool on) {
  // On a telnet connection a break is a command of its own; a raw socket or pipe has no way
  // to send one, and the bytes the break swallows are dropped by the UART.
  if (!on || options_.coding.telnet == TelnetMode::kOff) return;
  const std::lock_guard lock(mutex_);
  if (!connected_ || finished_) return;
  out_.insert(out_.end(), {telnet::kIac, telnet::kBrk});
  WriteSome();
  PublishLocked();
}

void StreamLine::Flush() {
  // Asked at every halt; mostly nothing waits, and then the lock is not taken.
  if (!hasOutput_.load(std::memory_order_acquire)) {
    idled_.store(true, std::memory_order_relaxed);
    return;
  }
  const std::lock_guard lock(mutex_);
  idled_.store(true, std::memory_order_relaxed);
  if (connected_ && !wantWrite_) WriteSome();
  PublishLocked();
}

bool StreamLine::WriteSome() {
  while (outStart_ < out_.size()) {
    const std::uint8_t* from = out_.data() + outStart_;
    const std::size_t size = out_.size() - outStart_;
    const ssize_t put = ends_.socket ? send(ends_.out, from, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                     : WriteWithoutSigpipe(ends_.out, from, size);
    if (put > 0) {
      outStart_ += static_cast<std::size_t>(put);
      lastWrite_ = EventLoop::Now();
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && Retry(errno)) {
      if (!wantWrite_) {
        wantWrite_ = true;
        UpdateInterest();
      }
      break;
    }
    HangUp();  // EPIPE, ECONNRESET, EIO: the caller is gone
    return false;
  }
  if (outStart_ == out_.size()) {
    out_.clear();
    outStart_ = 0;
    if (wantWrite_) {
      wantWrite_ = false;
      UpdateInterest();
    }
  } else if (outStart_ >= out_.size() / 2) {
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outStart_));
    outStart_ = 0;
  }
  // Input held back for want of room for telnet's answers goes on now.
  if (!undecoded_.empty()) {
    std::vector<std::uint8_t> rest;
    rest.swap(undecoded_);
    Decode(rest);
    if (undecoded_.empty() && readPaused_ && received_.size() <= kResumeReading) {
      readPaused_ = false;
      UpdateInterest();
    }
  }
  return true;
}

void StreamLine::OnEvents(short revents) {
  if (revents == 0) {  // the first byte's linger is over
    const std::lock_guard lock(mutex_);
    flushSoon_ = false;
    if (connected_ && !wantWrite_) WriteSome();
    PublishLocked();
    return;
  }
  if (revents & POLLIN) ReadInput();
  const std::lock_guard lock(mutex_);
  if (!connected_) return;
  if (revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
    HangUp();  // the carrier drops now, whatever still waits to be read
  } else if (revents & POLLOUT) {
    WriteSome();
  }
  PublishLocked();
}

void StreamLine::ReadInput() {
  std::size_t room = 0;
  {
    const std::lock_guard lock(mutex_);
    if (!connected_) return;
    room = received_.size() < kInputLimit ? kInputLimit - received_.size() : 0;
    if (room == 0 || !undecoded_.empty()) {
      readPaused_ = true;
      UpdateInterest();
      return;
    }
  }
  // Decoding never makes more characters than it was given bytes, so reading no more than the
  // room keeps the buffer within its bound.
  std::uint8_t chunk[kReadChunk];
  const std::size_t wanted = std::min(room, sizeof chunk);
  const ssize_t got =
      ends_.socket ? recv(ends_.in, chunk, wanted, MSG_DONTWAIT) : read(ends_.in, chunk, wanted);
  const int error = errno;
  const std::lock_guard lock(mutex_);
  if (got > 0) {
    Decode({chunk, static_cast<std::size_t>(got)});
  } else if (got == 0 || !Retry(error)) {
    HangUp();  // end of input, a reset, or a tty whose other side went
  }
  PublishLocked();
}

void StreamLine::Decode(std::span<const std::uint8_t> wire) {
  framed_.clear();
  if (options_.coding.telnet != TelnetMode::kOff) {
    data_.clear();
    breaks_.clear();
    const std::size_t answersBefore = out_.size();
    const std::size_t taken = codec_.Decode(wire, data_, out_, &breaks_, outStart_ + kOutputLimit);
    undecoded_.insert(undecoded_.end(), wire.begin() + static_cast<std::ptrdiff_t>(taken),
                      wire.end());
    if (!undecoded_.empty()) {
      readPaused_ = true;  // until the caller has taken some of our output
      UpdateInterest();
    }
    std::size_t nextBreak = 0;
    for (std::size_t i = 0; i <= data_.size(); ++i) {
      while (nextBreak < breaks_.size() && breaks_[nextBreak] == i) {
        framed_.push_back({0x00, line_error::kBreak});
        ++nextBreak;
      }
      if (i < data_.size()) framed_.push_back({data_[i], 0});
    }
    if (out_.size() != answersBefore && !wantWrite_) WriteSome();
  } else if (options_.coding.parityMarks) {
    marks_.Decode(wire, framed_);
  } else {
    for (const std::uint8_t byte : wire) framed_.push_back({byte, 0});
  }
  Deliver(framed_);
}

void StreamLine::Deliver(std::span<const LineCharacter> characters) {
  if (!options_.coding.utf8) {
    received_.insert(received_.end(), characters.begin(), characters.end());
    return;
  }
  // UTF-8 runs between the characters that came with an error.
  auto flushRun = [this] {
    data_.clear();
    utf8_.Decode(run_, data_);
    for (const std::uint8_t byte : data_) received_.push_back({byte, 0});
    run_.clear();
  };
  for (const LineCharacter& character : characters) {
    if (character.errors == 0) {
      run_.push_back(character.byte);
      continue;
    }
    flushRun();
    received_.push_back(character);
  }
  flushRun();
}

void StreamLine::HangUp() {
  if (!connected_) return;
  connected_ = false;
  out_.clear();
  outStart_ = 0;
  wantWrite_ = false;
  UpdateInterest();
  PublishLocked();
  // The carrier dropped, perhaps found by a write on the program's own thread: the UART raises
  // its modem-status interrupt only once the machine looks.
  News();
}

void StreamLine::PollModemLines() {
  const std::optional<ModemInputs> lines = options_.modemLines();
  const std::lock_guard lock(mutex_);
  if (!lines) {
    watchModem_ = false;  // the device has no lines to watch after all
    return;
  }
  deviceLines_ = *lines;
  PublishLocked();
  loop_.SetDeadline(modemSource_, EventLoop::Now() + kModemPollInterval);
}

void StreamLine::DrainAtFinish() {
  const auto giveUp = std::chrono::steady_clock::now() + kFinishWait;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (!connected_ || out_.size() == outStart_) return;
      if (!WriteSome() || out_.size() == outStart_) return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;  // a caller who does not read gets no more
    pollfd wait{ends_.out, POLLOUT, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
  }
}

void StreamLine::RestoreEnds() {
  if (savedInFlags_ >= 0) fcntl(ends_.in, F_SETFL, savedInFlags_);
  if (savedOutFlags_ >= 0) fcntl(ends_.out, F_SETFL, savedOutFlags_);
  if (options_.handBack) options_.handBack();
}

void StreamLine::Finish() {
  DrainAtFinish();
  {
    const std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    PublishLocked();
  }
  if (ends_.owned) {
    // The caller learns that nothing more comes; the descriptor closes with the line.
    if (ends_.socket) shutdown(ends_.out, SHUT_WR);
    return;
  }
  RestoreEnds();
}

}  // namespace pc
