/*
 * Turns a seed into one caller's run and works out what the sysop's keys leave in the changeable
 * fields. DrawPlan seeds a single generator and takes its choices from it one after another, with
 * the sysop's script pointing into the static table that SysopScripts builds. FieldsAfterKeys then
 * replays the first keys of that script over the plan's initial fields. Describe and LineSetting
 * turn a finished plan into a line of text and a port setting.
 */
#include "tests/soak/soak_plan.h"

#include <array>

namespace soak {
namespace {

constexpr std::int32_t kSecondsPerTimeKey = 300;

// Any nonzero value counts as true, so a stored 2 becomes 0, and a second toggle gives 1, not 2
// again.
std::uint8_t Toggled(std::uint8_t value) {
  return value == 0 ? 1 : 0;
}

// Eight keys of chat text: they go into the chat line, not into the record.
const std::vector<KeyEffect> kChatText(8, KeyEffect::kNone);

// One effect for each key of the chat script, 11 in all: F1, the eight characters of "hi there",
// Enter and F1. The waits are not keys and get no entry.
std::vector<KeyEffect> ChatKeys() {
  std::vector<KeyEffect> keys{KeyEffect::kChat};
  keys.insert(keys.end(), kChatText.begin(), kChatText.end());
  keys.push_back(KeyEffect::kNone);  // Enter
  keys.push_back(KeyEffect::kChat);
  return keys;
}

// The list must not be empty, since size() - 1 would wrap round. The result refers into the list,
// and an entry that is listed twice is drawn twice as often.
template <class T>
const T& Pick(std::mt19937_64& random, const std::vector<T>& items) {
  return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
}

// The roll is 0 to 99, so 30 percent means a roll of 0 to 29; 0 is never true and 100 always is.
bool Chance(std::mt19937_64& random, int percent) {
  return std::uniform_int_distribution<int>(0, 99)(random) < percent;
}

// A boolean as the BBS may have stored it: 0, 1, or now and then 2 (also true).
std::uint8_t DrawBoolean(std::mt19937_64& random) {
  // Rolls 0 to 3 give 0, 4 to 8 give 1 and 9 gives 2: four, five and one in ten.
  const int roll = std::uniform_int_distribution<int>(0, 9)(random);
  return roll < 4 ? 0 : (roll < 9 ? 1 : 2);
}

}  // namespace

const char kMacroText[] = "The sysop says hello.";

const std::vector<SysopScript>& SysopScripts() {
  using K = KeyEffect;
  // Built on the first call and never changed, so a plan can keep a pointer to its row. A row's
  // effects must follow the keys of its text one for one, because FieldsAfterKeys counts through
  // them by position.
  static const std::vector<SysopScript> scripts = {
      {"none", "", {}, 0, ""},
      {"quiet", "# the sysop watches\nwait 200ms\n", {}, 0, ""},
      {"flags", "Alt-S Alt-C\n", {K::kFlagS, K::kFlagC}, 0, ""},
      {"time", "PgUp PgUp\nPgDn Alt-F\n", {K::kTimeUp, K::kTimeUp, K::kTimeDown, K::kFlagF}, 0, ""},
      {"bar",
       "F10 Alt-Q Alt-S Shift-F1\n",
       {K::kStatusBar, K::kCapture, K::kFlagS, K::kMacro},
       1,
       kMacroText},
      {"chat", "F1 wait 300ms \"hi there\" Enter wait 300ms F1\n", ChatKeys(), 1, "Ending Chat."},
      {"hang-up", "Alt-S wait 400ms Alt-H\n", {K::kFlagS, K::kHangUp}, std::nullopt, ""},
  };
  return scripts;
}

const char* BehaviourName(Behaviour behaviour) {
  switch (behaviour) {
    case Behaviour::kPolite:
      return "polite";
    case Behaviour::kFlooder:
      return "flooder";
    case Behaviour::kHangUpAtOnce:
      return "hang-up-at-once";
    case Behaviour::kHangUpOutput:
      return "hang-up-in-output";
    case Behaviour::kHangUpAtPause:
      return "hang-up-at-pause";
    case Behaviour::kHangUpInChat:
      return "hang-up-in-chat";
    case Behaviour::kHangUpAtEnd:
      return "hang-up-at-end";
  }
  // Reached only by a value outside the enumeration; without a default label, a compiler can warn
  // about a behaviour that has no name.
  return "?";
}

// The plan must have its script set, as the pointer is followed unchecked.
std::string CallerPlan::Describe() const {
  std::string text = "node " + std::to_string(node) + " seed " + std::to_string(seed) +
                     ": caller " + BehaviourName(behaviour);
  if (behaviour == Behaviour::kHangUpAtPause) text += " " + std::to_string(hangUpPause);
  if (junk) text += "+junk";
  text += ", sysop " + script->name + ", " + std::to_string(pauses) + " pauses, " +
          (raw ? "raw" : "telnet") + (uartType.empty() ? "" : " " + uartType) +
          (baudRate != 0 ? " " + std::to_string(baudRate) + " paced" : "") + ", " +
          (ansi ? "ANS" : "ASC") + ", close by " + closeStyle;
  return text;
}

// A raw plan with uartType 16550A and a baudRate of 57600 ends in ",raw,type=16550A,pace" after
// the port. The speed itself is not part of the setting.
std::string CallerPlan::LineSetting(int port) const {
  std::string setting = "tcp-listen:127.0.0.1:" + std::to_string(port);
  if (raw) setting += ",raw";
  if (!uartType.empty()) setting += ",type=" + uartType;
  if (baudRate != 0) setting += ",pace";
  return setting;
}

// The order of the draws is part of what a seed means: adding, removing or moving one changes the
// plans that known seeds give. The standard leaves the distributions' algorithms open, so another
// standard library may draw a different plan from the same seed.
CallerPlan DrawPlan(int node, std::uint64_t seed, Pacing pacing) {
  std::mt19937_64 random(seed);
  CallerPlan plan;
  plan.node = node;
  plan.seed = seed;
  plan.pauses = std::uniform_int_distribution<int>(1, 4)(random);
  plan.script = &Pick(random, SysopScripts());
  static const std::vector<Behaviour> behaviours = {
      Behaviour::kPolite,       Behaviour::kFlooder,       Behaviour::kHangUpAtOnce,
      Behaviour::kHangUpOutput, Behaviour::kHangUpAtPause, Behaviour::kHangUpInChat,
      Behaviour::kHangUpAtEnd,
  };
  plan.behaviour = Pick(random, behaviours);
  // Only a sysop who chats gives the caller a chat to leave.
  if (plan.behaviour == Behaviour::kHangUpInChat && plan.script->name != "chat") {
    // With seven behaviours and seven scripts, this raises hang-up-at-pause from 7 to 13 in 49 and
    // leaves 1 in 49 for the chat.
    plan.behaviour = Behaviour::kHangUpAtPause;
  }
  plan.hangUpPause = std::uniform_int_distribution<int>(1, plan.pauses)(random);
  const bool hangsUp = plan.behaviour != Behaviour::kPolite &&
                       plan.behaviour != Behaviour::kFlooder &&
                       plan.behaviour != Behaviour::kHangUpAtEnd;
  // The roll is skipped for the three behaviours excluded above, so for them the later draws start
  // from an earlier point in the generator's sequence.
  plan.junk = hangsUp && Chance(random, 30);
  plan.raw = Chance(random, 25);
  static const std::vector<std::string> uarts = {"", "", "8250B", "16450", "16550", "16550A"};
  plan.uartType = Pick(random, uarts);
  // A paced line runs at the record's speed; only fast speeds keep the run short.
  static const std::vector<std::int32_t> bauds = {0, 0, 0, 57600, 115200};
  plan.baudRate = Pick(random, bauds);
  // Pacing is applied after the draw, so it does not shift the draws that follow. Under kAlways a
  // drawn 57600 stays, and only 0 becomes 115200.
  if (pacing == Pacing::kNever) plan.baudRate = 0;
  if (pacing == Pacing::kAlways && plan.baudRate == 0) plan.baudRate = 115200;
  plan.ansi = Chance(random, 75);
  plan.timeLeft = std::uniform_int_distribution<std::int32_t>(1800, 7200)(random);
  plan.initial.sysopChatted = DrawBoolean(random);
  plan.initial.flagS = DrawBoolean(random);
  plan.initial.flagC = DrawBoolean(random);
  plan.initial.statusBarOn = DrawBoolean(random);
  plan.initial.captureOn = DrawBoolean(random);
  plan.initial.flagF = DrawBoolean(random);
  plan.initial.sysopPaged = DrawBoolean(random);
  static const std::vector<std::string> closes = {"close", "shutdown", "reset"};
  plan.closeStyle = Pick(random, closes);
  return plan;
}

// A count of 0 gives the initial fields, and one beyond the script's end gives the same as the
// whole script. After three keys of "bar", statusBarOn 2, captureOn 0 and flagS 1 have become 0, 1
// and 0.
ChangeableFields FieldsAfterKeys(const CallerPlan& plan, std::size_t keys) {
  ChangeableFields fields = plan.initial;
  bool chatting = false;
  for (std::size_t i = 0; i < keys && i < plan.script->keys.size(); ++i) {
    switch (plan.script->keys[i]) {
      case KeyEffect::kFlagS:
        fields.flagS = Toggled(fields.flagS);
        break;
      case KeyEffect::kFlagC:
        fields.flagC = Toggled(fields.flagC);
        break;
      case KeyEffect::kFlagF:
        fields.flagF = Toggled(fields.flagF);
        break;
      case KeyEffect::kTimeUp:
        fields.timeAdded += kSecondsPerTimeKey;
        break;
      case KeyEffect::kTimeDown:
        fields.timeAdded -= kSecondsPerTimeKey;
        break;
      case KeyEffect::kStatusBar:
        fields.statusBarOn = Toggled(fields.statusBarOn);
        break;
      case KeyEffect::kCapture:
        fields.captureOn = Toggled(fields.captureOn);
        break;
      case KeyEffect::kChat:
        chatting = !chatting;
        // Only the key that starts a chat touches the record; the one that ends it leaves both
        // fields as they are.
        if (chatting) {
          fields.sysopChatted = 1;
          fields.sysopPaged = 0;
        }
        break;
      case KeyEffect::kNone:
      case KeyEffect::kMacro:
      case KeyEffect::kHangUp:
        break;
    }
  }
  return fields;
}

}  // namespace soak
