#include "pc/lines/stream_transport.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pc {
namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds kLinger = std::chrono::milliseconds(1);
constexpr auto kModemPollInterval = std::chrono::milliseconds(20);
constexpr auto kFinishWait = std::chrono::seconds(2);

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

StreamTransport::StreamTransport(EventLoop& loop, StreamEnds ends, TransportOptions options,
                                 std::function<void()> news)
    : loop_(loop), ends_(ends), options_(std::move(options)), news_(std::move(news)) {
  if (!ends_.socket) {
    savedInFlags_ = MakeNonBlocking(ends_.in);
    if (ends_.out != ends_.in) savedOutFlags_ = MakeNonBlocking(ends_.out);
  }
  inSource_ = loop_.Add(ends_.in, 0, [this](short revents) { OnEvents(revents); });
  outSource_ = ends_.out == ends_.in
                   ? inSource_
                   : loop_.Add(ends_.out, 0, [this](short revents) { OnEvents(revents); });
  if (options_.modemLines) {
    modemSource_ = loop_.Add(-1, 0, [this](short) { OnModemDeadline(); });
    if (const auto lines = options_.modemLines()) {
      deviceLines_ = *lines;
      loop_.SetDeadline(modemSource_, EventLoop::Now() + kModemPollInterval);
    }
  }
  UpdateInterest();
}

StreamTransport::~StreamTransport() {
  loop_.Remove(inSource_);
  if (outSource_ != inSource_) loop_.Remove(outSource_);
  if (modemSource_ >= 0) loop_.Remove(modemSource_);
  if (ends_.owned) {
    close(ends_.in);
    if (ends_.out != ends_.in) close(ends_.out);
  }
}

void StreamTransport::UpdateInterest() {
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

void StreamTransport::ResumeReading() {
  readPaused_ = false;
  UpdateInterest();
}

void StreamTransport::Linger() {
  lingering_ = true;
  loop_.SetDeadline(outSource_, EventLoop::Now() + kLinger);
}

void StreamTransport::OnEvents(short revents) {
  if (revents == 0) {  // the first byte's linger is over
    lingering_ = false;
    if (connected_ && !wantWrite_) Write();
    return;
  }
  if (!connected_) return;
  if (revents & POLLIN) Read();
  if (!connected_) return;
  if (revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
    HangUp();  // the carrier drops now, whatever still waits to be read
    return;
  }
  if (revents & POLLOUT) {
    Write();
    news_();  // room again for a transmitter that waited
  }
}

void StreamTransport::Read() {
  if (in_.Room() == 0) {
    readPaused_ = true;
    UpdateInterest();
    return;
  }
  std::uint8_t* into = in_.Back(in_.Room());
  const std::size_t wanted = in_.BackRoom();
  const ssize_t got =
      ends_.socket ? recv(ends_.in, into, wanted, MSG_DONTWAIT) : read(ends_.in, into, wanted);
  if (got > 0) {
    in_.Grow(static_cast<std::size_t>(got));
    if (in_.Room() == 0) {
      readPaused_ = true;
      UpdateInterest();
    }
    news_();
  } else if (got == 0 || !Retry(errno)) {
    HangUp();  // end of input, a reset, or a tty whose other side went
  }
}

void StreamTransport::Write() {
  idled_ = false;
  while (!out_.empty()) {
    const ssize_t put =
        ends_.socket ? send(ends_.out, out_.Front(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                     : WriteWithoutSigpipe(ends_.out, out_.Front(), out_.size());
    if (put > 0) {
      out_.Consume(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && Retry(errno)) {
      if (!wantWrite_) {
        wantWrite_ = true;
        UpdateInterest();
      }
      return;
    }
    HangUp();  // EPIPE, ECONNRESET, EIO: the caller is gone
    return;
  }
  if (wantWrite_) {
    wantWrite_ = false;
    UpdateInterest();
  }
  if (lingering_) {  // nothing is left for the linger to send: the loop need not wake for it
    lingering_ = false;
    loop_.SetDeadline(outSource_, std::nullopt);
  }
}

void StreamTransport::HangUp() {
  if (!connected_) return;
  connected_ = false;
  out_.Clear();
  wantWrite_ = false;
  UpdateInterest();
  news_();
}

void StreamTransport::OnModemDeadline() {
  const std::optional<ModemInputs> lines = options_.modemLines();
  if (!lines) return;  // the device has no lines to watch after all
  if (!(*lines == deviceLines_)) {
    deviceLines_ = *lines;
    news_();
  }
  loop_.SetDeadline(modemSource_, EventLoop::Now() + kModemPollInterval);
}

void StreamTransport::RestoreEnds() {
  if (savedInFlags_ >= 0) fcntl(ends_.in, F_SETFL, savedInFlags_);
  if (savedOutFlags_ >= 0) fcntl(ends_.out, F_SETFL, savedOutFlags_);
  if (options_.handBack) options_.handBack();
}

void StreamTransport::Finish() {
  if (finished_) return;
  finished_ = true;
  const auto giveUp = std::chrono::steady_clock::now() + kFinishWait;
  while (connected_ && !out_.empty()) {
    wantWrite_ = false;
    Write();
    if (!connected_ || out_.empty()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;  // a caller who does not read gets no more
    pollfd wait{ends_.out, POLLOUT, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
  }
  if (ends_.owned) {
    // The caller learns that nothing more comes; the descriptor closes with the line.
    if (ends_.socket) shutdown(ends_.out, SHUT_WR);
    return;
  }
  RestoreEnds();
}

}  // namespace pc
