#include "tests/soak/soak_caller.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>
#include <thread>

namespace soak {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kPrompt = "Space to Resume";
constexpr std::string_view kChatGreeting = "How can I help you?";
constexpr std::string_view kErase = "\b \b";

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;
constexpr unsigned char kEscape = 27;

// Ends any subnegotiation that junk may have opened, whatever byte the junk ended on.
constexpr std::string_view kJunkEnd = "\xFF\xF0\xFF\xF0";

// Counts matches that do not overlap. The text looked for must not be empty, or the search would
// never move forward.
std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

// The line as the caller's terminal sees it: the door's bytes with the telnet commands taken
// out, collected whole so that texts split over several reads are still found.
class CallerLine {
 public:
  // Nothing waits past `deadline`, not even a send to a door that reads nothing.
  CallerLine(int socket, bool raw, Clock::time_point deadline)
      : socket_(socket), raw_(raw), deadline_(deadline) {}

  const std::string& Seen() const { return seen_; }
  bool Ended() const { return ended_; }

  // Reads what is there, waiting up to `wait` for the first byte.
  void ReadFor(milliseconds wait) {
    if (ended_) return;
    pollfd entry{socket_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    const ssize_t got = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    // A result of 0 is an orderly close and other errors count as the end too. After EAGAIN or
    // EINTR got is -1, so the loop below runs zero times and the line stays open.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      ended_ = true;
      return;
    }
    for (ssize_t i = 0; i < got; ++i) Take(static_cast<unsigned char>(buffer[i]));
  }

  // Reads until `done` holds; false when the line ended or the deadline passed first.
  bool WaitUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
      if (ended_ || Clock::now() >= deadline) return false;
      ReadFor(milliseconds(20));
    }
    return true;
  }

  // Sleeps for `pause` while still taking in what the door sends.
  void Linger(milliseconds pause) {
    const Clock::time_point until = Clock::now() + pause;
    while (!ended_ && Clock::now() < until) {
      // The cast drops fractions, so the extra millisecond turns 0.4 ms left into a wait of 1 ms
      // instead of a zero wait that would spin.
      ReadFor(std::min(milliseconds(20), std::chrono::duration_cast<milliseconds>(
                                             until - Clock::now() + milliseconds(1))));
    }
    // ReadFor returns at once after the line has ended, so the rest of the pause is slept to keep
    // its length.
    if (ended_ && Clock::now() < until) std::this_thread::sleep_until(until);
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN && Clock::now() < deadline_) {
          ReadFor(milliseconds(5));  // the door reads slowly; keep its output moving
          continue;
        }
        return;  // the door has gone (its end shows as the line's end on reading), or the time
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

 private:
  // Feeds one byte to the telnet filter. The state outlives a read, so a command split between two
  // reads is still removed: 255 251 1 'A' leaves just 'A', and 255 255 leaves a single 255. In raw
  // mode every byte is kept.
  void Take(unsigned char byte) {
    if (raw_) {
      seen_.push_back(static_cast<char>(byte));
      return;
    }
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kCommand;
        } else {
          seen_.push_back(static_cast<char>(byte));
        }
        return;
      case State::kCommand:
        if (byte == kIac) {
          seen_.push_back(static_cast<char>(byte));
          state_ = State::kData;
        } else if (byte == kSb) {
          state_ = State::kSub;
        } else if (byte >= kWill && byte <= kDont) {
          state_ = State::kOption;
        } else {
          state_ = State::kData;
        }
        return;
      case State::kOption:
        state_ = State::kData;
        return;
      case State::kSub:
        state_ = byte == kIac ? State::kSubCommand : State::kSub;
        return;
      case State::kSubCommand:
        // Only 255 240 ends a subnegotiation; a doubled 255 inside it returns to kSub, and the
        // contents are dropped.
        state_ = byte == kSe ? State::kData : State::kSub;
        return;
    }
  }

  enum class State { kData, kCommand, kOption, kSub, kSubCommand };
  int socket_;
  bool raw_;
  Clock::time_point deadline_;
  State state_ = State::kData;
  std::string seen_;
  bool ended_ = false;
};

class Caller {
 public:
  Caller(const CallerPlan& plan, int socket, Clock::time_point deadline)
      : plan_(plan),
        socket_(socket),
        deadline_(deadline),
        line_(socket, plan.raw, deadline),
        random_(plan.seed ^ 0x5eedca11e5ULL) {}

  CallerReport Run() {
    switch (plan_.behaviour) {
      case Behaviour::kPolite:
        Polite();
        break;
      case Behaviour::kFlooder:
        Flooder();
        break;
      case Behaviour::kHangUpAtOnce:
        HangUpAtOnce();
        break;
      case Behaviour::kHangUpOutput:
        HangUpInOutput();
        break;
      case Behaviour::kHangUpAtPause:
        HangUpAtPause();
        break;
      case Behaviour::kHangUpInChat:
        HangUpInChat();
        break;
      case Behaviour::kHangUpAtEnd:
        HangUpAtEnd();
        break;
    }
    // HangUp has already closed the socket when hungUp is set. A second close could hit a
    // descriptor that another thread has been given in the meantime.
    if (!report_.hungUp) close(socket_);
    report_.promptsSeen = static_cast<int>(Count(line_.Seen(), kPrompt));
    report_.bytesSeen = line_.Seen().size();
    const std::string& lastKey = plan_.script->lastKeyShows;
    // Searching for an empty text succeeds at position 0, so a script without a last key must be
    // ruled out first.
    report_.sawLastKey = !lastKey.empty() && line_.Seen().find(lastKey) != std::string::npos;
    return report_;
  }

 private:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  milliseconds Think() { return milliseconds(Between(20, 300)); }

  std::size_t Prompts() const { return Count(line_.Seen(), kPrompt); }

  // Waits for the door to close the line.
  void StayToTheEnd() {
    // The condition is never true, so this reads on until the line ends or the deadline passes;
    // the test below tells which.
    if (line_.WaitUntil([&] { return false; }, deadline_)) return;
    if (line_.Ended()) {
      report_.sawEnd = true;
    } else {
      report_.error = "the door did not end";
    }
  }

  // Waits for the `number`th pause prompt; false when the door ended first (or never sent it).
  bool WaitForPrompt(int number) {
    // The number counts from the start of the call, not from the last answer, so a prompt that has
    // already arrived is accepted at once, even if the line has ended since.
    if (line_.WaitUntil([&] { return Prompts() >= static_cast<std::size_t>(number); }, deadline_)) {
      return true;
    }
    if (line_.Ended()) {
      report_.sawEnd = true;
    } else {
      report_.error = "no pause prompt " + std::to_string(number);
    }
    return false;
  }

  // A few characters that are neither CR nor space, now and then with a cursor key.
  std::string Text() {
    // There is no e or E here, so this text alone cannot spell the word that ends a chat.
    static constexpr std::string_view kLetters =
        "abcdfghijklmnopqrstuvwxyzABCDFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?-";
    std::string text;
    const int length = Between(0, 12);
    for (int i = 0; i < length; ++i) text.push_back(kLetters[Between(0, kLetters.size() - 1)]);
    if (Between(0, 3) == 0) {
      static constexpr std::string_view kCursorKeys = "ABCDHK";
      text += "\x1B[";
      text.push_back(kCursorKeys[Between(0, kCursorKeys.size() - 1)]);
    }
    return text;
  }

  // Enter as different terminals send it, or the space bar.
  std::string_view Enter() {
    // The CR NUL form needs its explicit length, since a view made from the bare literal would
    // stop before the NUL.
    static constexpr std::string_view kForms[] = {"\r\n", std::string_view("\r\0", 2), "\r", " "};
    return kForms[Between(0, 3)];
  }

  // Keeps a record of deliberate typing. Junk and the flooder's spaces go straight to Send and do
  // not appear in it.
  void Type(std::string_view text) {
    line_.Send(text);
    report_.typed += text;
  }

  void Answer() {
    line_.Linger(Think());
    Type(Text());
    Type(Enter());
    ++report_.answers;
  }

  std::string Junk() {
    std::string junk;
    const int pieces = Between(4, 40);
    for (int i = 0; i < pieces; ++i) {
      switch (Between(0, 7)) {
        case 0:  // plain random bytes
          for (int n = Between(1, 32); n > 0; --n)
            junk.push_back(static_cast<char>(Between(0, 255)));
          break;
        case 1:  // an escape sequence, whole or cut short
          junk.push_back(static_cast<char>(kEscape));
          if (Between(0, 2) != 0) junk.push_back('[');
          if (Between(0, 2) != 0) junk.push_back(static_cast<char>(Between(32, 126)));
          break;
        case 2:  // a telnet command with a random verb and option
          junk.push_back(static_cast<char>(kIac));
          junk.push_back(static_cast<char>(Between(240, 255)));
          junk.push_back(static_cast<char>(Between(0, 255)));
          break;
        case 3:  // a subnegotiation, closed or not
          junk.push_back(static_cast<char>(kIac));
          junk.push_back(static_cast<char>(kSb));
          for (int n = Between(0, 8); n > 0; --n)
            junk.push_back(static_cast<char>(Between(0, 255)));
          if (Between(0, 1) == 0) junk += "\xFF\xF0";
          break;
        case 4:
          junk += "\xFF\xFF";
          break;  // an escaped 255
        case 5:
          // Picks one of eight characters; the explicit 8 keeps the NUL from cutting the string
          // short. CR is listed twice and so comes up twice as often.
          junk += std::string("\r\n\r\0\b\t\x18\x7F", 8).substr(Between(0, 7), 1);
          break;
        case 6:
          junk += "exi";
          break;  // almost the word that ends a chat
        default:
          junk += Text();
          break;
      }
    }
    return junk;
  }

  void SendJunk() {
    line_.Send(Junk());
    report_.sentJunk = true;
  }

  void HangUp() {
    if (line_.Ended()) {
      report_.sawEnd = true;  // the door was first after all
      return;
    }
    if (plan_.closeStyle == "shutdown") {
      shutdown(socket_, SHUT_RDWR);
    } else if (plan_.closeStyle == "reset") {
      // Lingering for zero seconds makes the close below drop unsent data and reset the connection
      // instead of ending it in order.
      const linger abortive{1, 0};
      setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    close(socket_);
    report_.hungUp = true;
  }

  void Polite() {
    for (int pause = 1; pause <= plan_.pauses; ++pause) {
      if (!WaitForPrompt(pause)) return;
      Answer();
    }
    StayToTheEnd();
  }

  void Flooder() {
    for (int burst = Between(1, 6); burst > 0 && !line_.Ended(); --burst) {
      SendJunk();
      line_.Linger(milliseconds(Between(0, 100)));
    }
    // The pair is sent twice because junk may end on a lone 255 inside a subnegotiation. The first
    // 255 then only completes an escaped 255 and the 240 is content, while the second 255 240
    // closes it.
    line_.Send(kJunkEnd);
    while (!line_.Ended() && Clock::now() < deadline_) {
      line_.Send(" ");
      line_.Linger(milliseconds(50));
    }
    StayToTheEnd();
  }

  void HangUpAtOnce() {
    if (plan_.junk) SendJunk();
    HangUp();
  }

  void HangUpInOutput() {
    const std::size_t bytes = static_cast<std::size_t>(Between(1, 1500));
    // The result is ignored on purpose: the hang-up follows on a timeout as well, and HangUp
    // itself notices a line that has ended. The prompt also stops the wait, since a door resting
    // at a pause may never reach the byte count.
    line_.WaitUntil([&] { return line_.Seen().size() >= bytes || Prompts() > 0; }, deadline_);
    if (plan_.junk) SendJunk();
    HangUp();
  }

  void HangUpAtPause() {
    // Earlier pauses are answered in full: with hangUpPause 3, prompts 1 and 2 get an answer and
    // the caller leaves at the third.
    for (int pause = 1; pause < plan_.hangUpPause; ++pause) {
      if (!WaitForPrompt(pause)) return;
      Answer();
    }
    if (!WaitForPrompt(plan_.hangUpPause)) return;
    Type(Text());
    if (plan_.junk) SendJunk();
    line_.Linger(milliseconds(Between(0, 200)));
    HangUp();
  }

  void HangUpInChat() {
    if (!line_.WaitUntil([&] { return line_.Seen().find(kChatGreeting) != std::string::npos; },
                         deadline_)) {
      if (line_.Ended()) {
        report_.sawEnd = true;
      } else {
        report_.error = "no chat";
      }
      return;
    }
    Type(Text());
    if (plan_.junk) SendJunk();
    line_.Linger(milliseconds(Between(0, 150)));
    HangUp();
  }

  void HangUpAtEnd() {
    for (int pause = 1; pause <= plan_.pauses; ++pause) {
      if (!WaitForPrompt(pause)) return;
      Answer();
    }
    // The erase after the last prompt: that pause is over and the door polls no more.
    const auto lastErased = [&] {
      // Steps past one prompt per pause, so an erase that belongs to an earlier pause is not taken
      // for the last one. The loop above has already seen every prompt, so these searches cannot
      // fail.
      std::size_t at = 0;
      for (int pause = 0; pause < plan_.pauses; ++pause) {
        at = line_.Seen().find(kPrompt, at) + kPrompt.size();
      }
      return line_.Seen().find(kErase, at) != std::string::npos;
    };
    if (!line_.WaitUntil(lastErased, deadline_)) {
      if (line_.Ended()) {
        report_.sawEnd = true;
      } else {
        report_.error = "the last pause was not erased";
      }
      return;
    }
    // Set before the hang-up, so it holds even if the door closes the line during the short
    // linger.
    report_.sawLastErase = true;
    line_.Linger(milliseconds(Between(0, 30)));
    HangUp();
  }

  // Held by reference, so the plan must outlive the Caller; in RunCaller the Caller lasts only for
  // the one call.
  const CallerPlan& plan_;
  int socket_;
  Clock::time_point deadline_;
  CallerLine line_;
  std::mt19937_64 random_;
  CallerReport report_;
};

}  // namespace

// Takes over the socket: it is closed by the time this returns, whichever behaviour ran, so the
// code that calls this must not close it again.
CallerReport RunCaller(const CallerPlan& plan, int socket, Clock::time_point deadline) {
  return Caller(plan, socket, deadline).Run();
}

}  // namespace soak
