// One caller's run in the soak: the node's records, the sysop's key script and the caller's
// behaviour, all drawn from a seeded generator so that a failing run can be repeated.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace soak {

// What a sysop key does to the drop record, or to the door's course.
enum class KeyEffect {
  kNone,       // text typed into a chat, Enter in a chat
  kFlagS,      // Alt-S
  kFlagC,      // Alt-C
  kFlagF,      // Alt-F
  kTimeUp,     // PgUp: 300 seconds more
  kTimeDown,   // PgDn: 300 seconds less
  kStatusBar,  // F10
  kCapture,    // Alt-Q
  kChat,       // F1: starts a chat, or ends the one that runs
  kMacro,      // Shift-F1: writes a macro and ends the pause it came in
  kHangUp,     // Alt-H: the door ends
};

struct SysopScript {
  std::string name;
  std::string text;  // the PC_KEYS file; empty: no PC_KEYS at all
  std::vector<KeyEffect> keys;
  // The most pauses the sysop's keys can end; nullopt when they can end the door itself.
  std::optional<int> pausesEnded;
  // A text the caller sees only once the door has read the script's last key (the chat's end,
  // the macro), or empty. The key script plays on a thread of its own, so nothing else proves
  // that every key reached the door before the caller ended the last pause.
  std::string lastKeyShows;
};

const std::vector<SysopScript>& SysopScripts();

// What macro 1 of every node's configuration shows.
extern const char kMacroText[];

enum class Behaviour {
  kPolite,         // answers every pause with a little text and Enter, stays to the end
  kFlooder,        // floods junk (255, ESC sequences, controls), then spaces until the end
  kHangUpAtOnce,   // connects and hangs up before reading anything
  kHangUpOutput,   // hangs up part way through the door's first output
  kHangUpAtPause,  // answers some pauses, then hangs up at the next one
  kHangUpInChat,   // hangs up while the sysop chats with it
  kHangUpAtEnd,    // answers every pause, hangs up once the last one is gone
};

const char* BehaviourName(Behaviour behaviour);

// The byte values of the fields the run may change, as the record holds them.
struct ChangeableFields {
  std::uint8_t sysopChatted = 0;
  std::uint8_t flagS = 0;
  std::uint8_t flagC = 0;
  std::uint8_t statusBarOn = 0;
  std::uint8_t captureOn = 0;
  std::uint8_t flagF = 0;
  std::uint8_t sysopPaged = 0;
  std::int32_t timeAdded = 0;  // seconds the sysop's keys added to timeLeft
  bool operator==(const ChangeableFields&) const = default;
};

struct CallerPlan {
  int node = 1;
  std::uint64_t seed = 0;
  int pauses = 3;  // ^A codes in the message
  const SysopScript* script = nullptr;
  Behaviour behaviour = Behaviour::kPolite;
  int hangUpPause = 1;   // kHangUpAtPause: the pause (1-based) the caller leaves at
  bool junk = false;     // the caller also floods junk before it hangs up
  bool raw = false;      // the line is raw TCP instead of telnet
  std::string uartType;  // empty for the default
  std::int32_t baudRate = 0;
  bool ansi = true;  // callerEmulation "ANS", else "ASC"
  std::int32_t timeLeft = 3600;
  ChangeableFields initial;
  std::string closeStyle;  // "close", "shutdown" or "reset"

  std::string Describe() const;
  // PC_COM1's value for the door's port.
  std::string LineSetting(int port) const;
};

// How often a node's line is paced at the record's speed.
enum class Pacing { kNever, kSometimes, kAlways };

CallerPlan DrawPlan(int node, std::uint64_t seed, Pacing pacing);

// The changeable fields after the sysop's first `keys` keys.
ChangeableFields FieldsAfterKeys(const CallerPlan& plan, std::size_t keys);

}  // namespace soak
