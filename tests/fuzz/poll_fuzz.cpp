// The caller's input through the kit's poll and the sysop's chat, with the sysop's keys between:
// a kit started on a BBS folder with the caller on COM1 (a memory line), time passing a tick at
// each look at the clock, and the input's events coming at their ticks.
//
// The input: one byte of settings (bit 0 emulation ANS, bit 1 the status bar shown), then events
// of three bytes, a kind and two more. Kind 0: the caller sends the two bytes; kind 1: the sysop
// presses a key (character, scan code); kind 2: the events after it come the first byte's
// number of ticks later; kind 3: the caller sends ESC and the two bytes.
//
// Beyond not crashing or hanging: the characters the door is given from the caller are the
// caller's bytes in order, less NULs (which read as no character), the up to two after an ESC
// that the poll takes as a sequence, and those a chat took; when no chat ran and the door did
// not end, every other caller byte reached the door; and a hang-up then ends the door at the
// next poll with exit code 0 and carrierLost in the drop file. Once every event has come, the
// sysop's ESC ends a chat still running.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/caller_port.h"
#include "kit/input_poll.h"
#include "kit/startup.h"
#include "pc/machine.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/kit/passing_time.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/memory_line.h"
#include "tests/support/program_end.h"

namespace {

using fuzz::Require;
using testing_support::ExitCodeOf;

constexpr std::uint8_t kAnsiEmulation = 0x01;
constexpr std::uint8_t kStatusBar = 0x02;
constexpr std::size_t kEventSize = 3;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kEscapeScanCode = 0x01;
constexpr std::int32_t kTimeLeft = 3600;
// Fewer caller bytes than the input ring holds (1000), so a slow reader loses none.
constexpr std::size_t kMostCallerBytes = 900;
// A poll passes at least one tick; the events lie within 255 ticks each of one another, so
// this many polls past the last event means the door is stuck.
constexpr std::uint32_t kPollsPastTheEnd = 100000;

enum class Kind : std::uint8_t { kCallerBytes, kSysopKey, kWait, kCallerEscape };

// The door's view of the caller's bytes matches the caller's, by the rules above. `states` are
// the places in `sent` the door may have read to.
class CallerStream {
 public:
  void Sent(std::uint8_t byte) { sent_.push_back(byte); }
  // One character the door was given; false when no reading of the caller's bytes gives it.
  bool Given(std::uint8_t character) {
    std::set<std::size_t> next;
    for (std::size_t at : states_) {
      at = PastNuls(at);
      if (at == sent_.size() || sent_[at] != character) continue;
      next.insert(at + 1);
      if (character != kEscape) continue;
      for (std::size_t taken = 1; taken <= 2 && at + 1 + taken <= sent_.size(); ++taken) {
        next.insert(at + 1 + taken);
      }
    }
    states_ = std::move(next);
    return !states_.empty();
  }
  // Some reading has taken every byte sent.
  bool AllTaken() const {
    for (std::size_t at : states_) {
      if (PastNuls(at) == sent_.size()) return true;
    }
    return false;
  }
  // Only the order is checked from here on: a chat takes bytes the door is not shown.
  bool InOrder(std::uint8_t character) {
    while (ordered_ < sent_.size() && sent_[ordered_] != character) ++ordered_;
    if (ordered_ == sent_.size()) return false;
    ++ordered_;
    return true;
  }
  std::size_t Count() const { return sent_.size(); }

 private:
  std::size_t PastNuls(std::size_t at) const {
    while (at < sent_.size() && sent_[at] == 0) ++at;
    return at;
  }

  std::vector<std::uint8_t> sent_;
  std::set<std::size_t> states_{0};
  std::size_t ordered_ = 0;
};

class PollRun {
 public:
  explicit PollRun(std::uint8_t settings) : bbs(Folder()) {
    bbs.drop.setUserName("Ada Quill");
    bbs.drop.setTimeLeft(kTimeLeft);
    bbs.drop.setLocalMode(false);
    bbs.drop.setStatusBarOn((settings & kStatusBar) != 0);
    bbs.drop.setCallerEmulation((settings & kAnsiEmulation) != 0 ? "ANS" : "ASC");
    bbs.config.setComPort(1);
    bbs.config.setMacro(1, "@X0FHello from the sysop!");
    bbs.Write();
    pc::MachineConfig config = bbs.Machine();
    config.comPorts[0].kind = pc::LineKind::kSupplied;
    m = std::make_unique<testing_support::KitOnMachine>(config);
    platform::Platform& pc = m->pc();
    time = std::make_unique<testing_support::PassingTime>(pc.memory, m->clock(),
                                                          m->machine.Keyboard());
    timedPlatform = std::make_unique<platform::Platform>(platform::Platform{
        pc.ports, pc.cpu, *time, pc.bios, pc.files, pc.process, pc.heap, pc.console});
    kit = std::make_unique<kit::Kit>(*timedPlatform, m->video, m->serial);
    Require(!ExitCodeOf([&] { kit::KitInitialise(*kit); }).has_value(), "the kit starts");
    line = &pc::MemoryLineOf(m->machine, 0);
  }

  void Schedule(const std::uint8_t* event) {
    const auto kind = static_cast<Kind>(event[0] % 4);
    const std::uint8_t a = event[1];
    const std::uint8_t b = event[2];
    switch (kind) {
      case Kind::kCallerBytes:
        Caller({a, b});
        break;
      case Kind::kCallerEscape:
        Caller({kEscape, a, b});
        break;
      case Kind::kSysopKey:
        time->KeyAfter(delay, {a, b});
        break;
      case Kind::kWait:
        delay += a;
        break;
    }
  }

  // Polls until every event has come and every key and byte is read, keeping the caller's
  // characters the door is given. The exit code when the door ended on the way.
  std::optional<int> PollAll() {
    // The sysop ends a chat still running once everything has come.
    time->KeyAfter(delay + 1, {kEscape, kEscapeScanCode});
    return ExitCodeOf([&] {
      const std::uint32_t limit = delay + kPollsPastTheEnd;
      int quiet = 0;
      for (std::uint32_t polls = 0; quiet < 2; ++polls) {
        Require(polls < limit, "the polls come to an end");
        m->machine.DeliverInterrupts();
        const bool more = time->Pending() || m->machine.Keyboard().Ready() || line->Waiting() > 0 ||
                          kit::CallerCharReady(*kit);
        const std::uint8_t c = kit::PollInput(*kit);
        line->TakeSent();  // what the caller sees is not looked at; keep it from piling up
        if (c != 0 && !kit->keyFromLocal) Given(c);
        quiet = more || c != 0 ? 0 : quiet + 1;
      }
    });
  }

  void Given(std::uint8_t c) {
    if (kit->drop.sysopChatted()) {
      Require(stream.InOrder(c), "the caller's characters come in the order sent");
    } else {
      Require(stream.Given(c), "the door is given the caller's bytes, none lost or changed");
      Require(stream.InOrder(c), "the caller's characters come in the order sent");
    }
  }

  void Caller(std::vector<std::uint8_t> bytes) {
    if (stream.Count() + bytes.size() > kMostCallerBytes) return;
    for (std::uint8_t byte : bytes) stream.Sent(byte);
    time->After(delay, [this, bytes] {
      line->Push(bytes);
      m->machine.DeliverInterrupts();
    });
  }

  // One folder for every run: each writes its records afresh.
  static testing_support::BbsFolder& Folder() {
    static testing_support::BbsFolder folder;
    return folder;
  }

  testing_support::BbsFolder& bbs;
  std::unique_ptr<testing_support::KitOnMachine> m;
  std::unique_ptr<testing_support::PassingTime> time;
  std::unique_ptr<platform::Platform> timedPlatform;
  std::unique_ptr<kit::Kit> kit;
  pc::MemoryLine* line = nullptr;
  CallerStream stream;
  std::uint32_t delay = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  PollRun run(data[0]);
  for (std::size_t at = 1; at + kEventSize <= size; at += kEventSize) run.Schedule(data + at);

  if (run.PollAll().has_value()) return 0;  // a sysop key or the time ended the door
  if (!run.kit->drop.sysopChatted()) {
    Require(run.stream.AllTaken(), "every caller byte reached the door");
  }
  run.line->SetInputs({.cts = false, .dsr = false, .ri = false, .dcd = false});
  run.m->machine.DeliverInterrupts();
  Require(ExitCodeOf([&] { kit::PollInput(*run.kit); }) == 0, "a hang-up ends the door with 0");
  Require(run.bbs.ReadDrop().carrierLost(), "the drop file says the carrier was lost");
  return 0;
}
