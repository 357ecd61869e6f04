#include "pc/key_script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <utility>

#include "pc/charset/ascii_case.h"
#include "pc/host/signals_blocked.h"
#include "pc/terminal/key_translation.h"

namespace pc {
namespace {

constexpr char kQuote = '"';
constexpr char kEscape = '\\';
constexpr char kComment = '#';
constexpr std::size_t kReadChunk = 4096;

bool IsBlank(char c) {
  // The carriage return counts as a blank, so a script with CR LF line ends parses like one with
  // plain LF.
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// "500ms" or "2s".
std::optional<std::chrono::milliseconds> Duration(std::string_view text) {
  std::size_t digits = 0;
  std::int64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    // The cap is tested after each digit, so value is at most 86,400,000 before the next
    // multiplication by ten and a long run of digits cannot overflow it.
    if (value > 86'400'000) return std::nullopt;  // a day is plenty
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  // What follows the digits must be exactly the unit: 1.5s leaves .5S and is refused, and so is a
  // bare 500.
  const std::string unit = AsciiUpper(text.substr(digits));
  if (unit == "MS") return std::chrono::milliseconds(value);
  if (unit == "S") return std::chrono::seconds(value);
  return std::nullopt;
}

// The next UTF-8 character of `text` at `at`, moving `at` past it; nothing for a bad sequence.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at) {
  // The first byte is read unchecked, so the caller must make sure that at is less than
  // text.size().
  const auto first = static_cast<unsigned char>(text[at++]);
  if (first < 0x80) return first;
  int more = 0;
  char32_t c = 0;
  // The lead byte's high bits give the number of continuation bytes and its low bits the start of
  // the value: for C3 A9, more is 1 and c is 3, then 3 << 6 | 29h makes E9h.
  if ((first & 0xE0) == 0xC0) {
    more = 1;
    c = first & 0x1Fu;
  } else if ((first & 0xF0) == 0xE0) {
    more = 2;
    c = first & 0x0Fu;
  } else if ((first & 0xF8) == 0xF0) {
    more = 3;
    c = first & 0x07u;
  } else {
    return std::nullopt;
  }
  for (; more > 0; --more) {
    if (at >= text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3Fu);
  }
  return c;
}

Result<void> AddText(std::string_view text, std::vector<KeyScriptStep>& steps) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const auto c = NextCharacter(text, at);
    if (!c) return Fail("text that is not UTF-8");
    const auto key = TranslateKey({TerminalKey::Kind::kCharacter, static_cast<std::int32_t>(*c)});
    if (!key) return Fail("no PC key types '" + std::string(text.substr(start, at - start)) + "'");
    steps.push_back({*key, {}});
  }
  return {};
}

// A line's failure as the script's, with the line's number.
Error LineFailure(int number, const Error& failure) {
  return {"PC_KEYS: line " + std::to_string(number) + ": " + failure.message};
}

}  // namespace

Result<void> ParseKeyScriptLine(std::string_view line, std::vector<KeyScriptStep>& steps) {
  if (line.size() > kMostKeyScriptLineBytes) return Fail("too long");
  std::size_t at = 0;
  bool waitPending = false;
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size() || line[at] == kComment) break;
    if (line[at] == kQuote) {
      if (waitPending) return Fail("wait needs a time such as 500ms or 2s");
      std::string text;
      ++at;
      for (;;) {
        if (at == line.size()) return Fail("text without its closing quote");
        if (line[at] == kQuote) break;
        if (line[at] == kEscape && at + 1 < line.size()) ++at;
        text += line[at++];
      }
      ++at;
      if (auto added = AddText(text, steps); !added) return added;
      continue;
    }
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at]) && line[at] != kQuote && line[at] != kComment) {
      ++at;
    }
    const std::string_view word = line.substr(start, at - start);
    if (waitPending) {
      const auto time = Duration(word);
      if (!time)
        return Fail("wait needs a time such as 500ms or 2s, not '" + std::string(word) + "'");
      steps.push_back({std::nullopt, *time});
      waitPending = false;
    } else if (AsciiUpper(word) == "WAIT") {
      waitPending = true;
    } else if (const auto key = KeyNamed(word)) {
      steps.push_back({*key, {}});
    } else {
      return Fail("unknown key '" + std::string(word) + "'");
    }
  }
  if (waitPending) return Fail("wait needs a time such as 500ms or 2s");
  return {};
}

Result<void> ParseKeyScript(std::string_view text, std::vector<KeyScriptStep>& steps) {
  KeyScriptLines lines;
  lines.Add(text);
  lines.End();
  for (;;) {
    Result<std::optional<std::string>> line = lines.Next();
    if (!line) return Unexpected(line.error());
    if (!*line) return {};
    if (auto parsed = ParseKeyScriptLine(**line, steps); !parsed) {
      return Unexpected(LineFailure(lines.Number(), parsed.error()));
    }
  }
}

Result<std::optional<std::string>> KeyScriptLines::Next() {
  const std::size_t end = pending_.find('\n');
  if (end == std::string::npos) {
    // A line longer than the bound is refused as soon as that much of it has come, so that
    // no more of it is ever kept.
    if (pending_.size() > kMostKeyScriptLineBytes) {
      return Unexpected(LineFailure(number_ + 1, Error{"too long"}));
    }
    if (!ended_ || pending_.empty()) return std::optional<std::string>();
  }
  ++number_;
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end == std::string::npos ? end : end + 1);
  return std::optional<std::string>(std::move(line));
}

KeyScript::KeyScript(KeyboardBuffer& keyboard, std::function<void()> failed)
    : keyboard_(keyboard), failed_(std::move(failed)) {}

KeyScript::~KeyScript() {
  // The thread polls and reads these descriptors, so it must be joined before they are closed.
  Stop();
  if (descriptor_ >= 0) close(descriptor_);
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

Result<void> KeyScript::Open(const std::string& path) {
  // Not blocking: a pipe opens at once, before anyone writes to it.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    Keep({"PC_KEYS: cannot open " + path + ": " + std::strerror(errno)});
    return Status();
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(descriptor);
    Keep({std::string("PC_KEYS: no pipe to stop the reader: ") + std::strerror(errno)});
    return Status();
  }
  descriptor_ = descriptor;
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  struct stat info {};
  regularFile_ = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  if (!regularFile_) return {};

  // A file is checked whole first, a line at a time, and then read again from its start.
  while (NextLine(nullptr)) steps_.clear();
  if (auto status = Status(); !status) return status;
  if (lseek(descriptor_, 0, SEEK_SET) != 0) {
    Keep({"PC_KEYS: cannot read " + path + " again: " + std::strerror(errno)});
    return Status();
  }
  lines_ = KeyScriptLines{};
  return {};
}

KeyScript::Read KeyScript::ReadMore(const std::stop_token* stop) {
  for (;;) {
    if (!regularFile_) {
      pollfd ready[2] = {{descriptor_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
      if (poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        Keep({std::string("PC_KEYS: cannot wait for the pipe: ") + std::strerror(errno)});
        return Read::kFailed;
      }
      if (stop != nullptr && stop->stop_requested()) return Read::kEnd;
    }
    char chunk[kReadChunk];
    const ssize_t got = read(descriptor_, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      Keep({std::string("PC_KEYS: cannot read the script: ") + std::strerror(errno)});
      return Read::kFailed;
    }
    if (got == 0) {
      lines_.End();  // the writer closed it, or the file ends: the last line needs no line end
      return Read::kEnd;
    }
    lines_.Add(std::string_view(chunk, static_cast<std::size_t>(got)));
    return Read::kSome;
  }
}

bool KeyScript::NextLine(const std::stop_token* stop) {
  steps_.clear();
  played_ = 0;
  for (;;) {
    Result<std::optional<std::string>> line = lines_.Next();
    if (!line) {
      Keep(line.error());
      return false;
    }
    if (*line) {
      if (auto parsed = ParseKeyScriptLine(**line, steps_); !parsed) {
        Keep(LineFailure(lines_.Number(), parsed.error()));
        return false;
      }
      return true;
    }
    if (lines_.Ended()) return false;
    const Read read = ReadMore(stop);
    if (read == Read::kFailed) return false;
    if (read == Read::kEnd && stop != nullptr && stop->stop_requested()) return false;
  }
}

void KeyScript::Start() {
  // A file's keys up to its first wait go in at once while the buffer has room; a thread is
  // started only for what is left (a wait, a full buffer, a pipe).
  if (regularFile_) {
    for (;;) {
      while (played_ < steps_.size() && steps_[played_].key &&
             keyboard_.Push(*steps_[played_].key)) {
        ++played_;
      }
      if (played_ < steps_.size()) break;
      if (!NextLine(nullptr)) {
        if (Status()) finished_ = true;
        return;
      }
    }
  }
  const SignalsBlocked blocked;
  thread_ = std::jthread([this](std::stop_token stop) { Play(stop); });
}

void KeyScript::Stop() {
  if (!thread_.joinable()) return;
  // The stop is requested before the byte is written, so that the reader finds it set once it
  // wakes. The waits in PlaySteps are handed the token itself and need no byte.
  thread_.request_stop();
  if (wakeWrite_ >= 0) {
    const char wake = 0;
    [[maybe_unused]] const ssize_t ignored = write(wakeWrite_, &wake, 1);
  }
  thread_.join();
}

Result<void> KeyScript::Status() const {
  std::lock_guard lock(mutex_);
  if (failure_) return Unexpected(*failure_);
  return {};
}

void KeyScript::Keep(Error failure) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return;
    failure_ = std::move(failure);
    hasFailed_.store(true, std::memory_order_release);
  }
  if (failed_) failed_();
}

void KeyScript::Play(std::stop_token stop) {
  if (!PlaySteps(std::span(steps_).subspan(played_), stop)) return;
  while (NextLine(&stop)) {
    if (!PlaySteps(steps_, stop)) return;
  }
  if (!stop.stop_requested() && Status()) finished_ = true;
}

bool KeyScript::PlaySteps(std::span<const KeyScriptStep> steps, std::stop_token stop) {
  for (const KeyScriptStep& step : steps) {
    if (step.key) {
      if (!keyboard_.PushWhenRoom(*step.key, stop)) return false;
    } else {
      // Nothing notifies this sleeper and its predicate is never true, so a spurious wake-up does
      // not shorten the wait. The mutex guards no data; wait_for merely needs a lock.
      std::mutex mutex;
      std::condition_variable_any sleeper;
      std::unique_lock lock(mutex);
      sleeper.wait_for(lock, stop, step.wait, [] { return false; });  // early only when stopped
      if (stop.stop_requested()) return false;
    }
  }
  return !stop.stop_requested();
}

}  // namespace pc
