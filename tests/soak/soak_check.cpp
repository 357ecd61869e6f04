#include "tests/soak/soak_check.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "kit/records.h"

namespace soak {
namespace {

namespace off = kit::drop_field;

constexpr std::size_t kTimeLeftSize = 4;

// The bytes the door may rewrite: the time left and the flags. Every other byte must come back
// as it was written.
bool MayChange(std::size_t offset) {
  if (offset >= off::kTimeLeft.offset && offset < off::kTimeLeft.offset + kTimeLeftSize)
    return true;
  for (std::size_t flag : {off::kSysopChatted.offset, off::kCarrierLost.offset, off::kFlagS.offset,
                           off::kFlagC.offset, off::kStatusBarOn.offset, off::kCaptureOn.offset,
                           off::kFlagF.offset, off::kSysopPaged.offset}) {
    if (offset == flag) return true;
  }
  return false;
}

std::uint8_t At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]);
}

std::int32_t Longint(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kTimeLeftSize; ++i) {
    value |= static_cast<std::uint32_t>(At(bytes, offset + i)) << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

ChangeableFields FlagsOf(const std::string& bytes) {
  ChangeableFields fields;
  fields.sysopChatted = At(bytes, off::kSysopChatted.offset);
  fields.flagS = At(bytes, off::kFlagS.offset);
  fields.flagC = At(bytes, off::kFlagC.offset);
  fields.statusBarOn = At(bytes, off::kStatusBarOn.offset);
  fields.captureOn = At(bytes, off::kCaptureOn.offset);
  fields.flagF = At(bytes, off::kFlagF.offset);
  fields.sysopPaged = At(bytes, off::kSysopPaged.offset);
  return fields;
}

std::string Show(const ChangeableFields& f) {
  std::ostringstream text;
  text << "chatted=" << int{f.sysopChatted} << " S=" << int{f.flagS} << " C=" << int{f.flagC}
       << " bar=" << int{f.statusBarOn} << " capture=" << int{f.captureOn} << " F=" << int{f.flagF}
       << " paged=" << int{f.sysopPaged} << " time+" << f.timeAdded;
  return text.str();
}

// Lines of the door's error output other than the line's notice that it waits for a caller.
std::string UnexpectedErrors(const std::string& errors) {
  std::istringstream lines(errors);
  std::string line;
  std::string unexpected;
  while (std::getline(lines, line)) {
    if (line.rfind("waiting for a caller on ", 0) == 0) continue;
    unexpected += line + "\n";
    if (unexpected.size() > 2000) break;
  }
  return unexpected;
}

// The sysop's keys are read in order, so the flags must be those after some first part of the
// script (all of it once the caller saw the last key's effect), and the time left what that
// part added less the seconds the door ran.
void CheckFlagsAndTime(const NodeOutcome& outcome, const std::string& after,
                       std::vector<std::string>& failures) {
  const CallerPlan& plan = outcome.plan;
  const std::size_t keys = plan.script->keys.size();
  const bool allRead = outcome.caller.sawLastKey;
  ChangeableFields actual = FlagsOf(after);
  const std::int32_t timeLeft = Longint(after, off::kTimeLeft.offset);
  // The door's seconds are counted in whole BIOS seconds from before it read its records.
  const auto ran = static_cast<std::int32_t>(std::ceil(outcome.wallSeconds)) + 1;
  for (std::size_t read = allRead ? keys : 0; read <= keys; ++read) {
    const ChangeableFields expected = FieldsAfterKeys(plan, read);
    actual.timeAdded = expected.timeAdded;
    const std::int32_t most = plan.timeLeft + expected.timeAdded;
    if (actual == expected && timeLeft <= most && timeLeft >= most - ran) return;
  }
  failures.push_back("flags or time left match no part of the sysop's keys" +
                     std::string(allRead ? " (all of them were read)" : "") + ": got " +
                     Show(actual) + " time left " + std::to_string(timeLeft) + "; all keys give " +
                     Show(FieldsAfterKeys(plan, keys)) + " from time left " +
                     std::to_string(plan.timeLeft));
}

std::string Printable(const std::string& bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && byte != '\\' && byte != '"') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text + "\"";
}

}  // namespace

CarrierExpectation ExpectedCarrierLost(const CallerPlan& plan, const CallerReport& caller) {
  // The carrier was there at every poll.
  if (!caller.hungUp) return {true, false};
  // The last pause was over: the door polled no more after the caller left.
  if (caller.sawLastErase) return {true, false};
  // Junk may have ended pauses, and a sysop's Alt-H may have ended the door first.
  if (caller.sentJunk || !plan.script->pausesEnded) return {true, true};
  // Pauses were left that only the caller could end, so the door polled after the hang-up.
  if (caller.answers + *plan.script->pausesEnded < plan.pauses) return {false, true};
  return {true, true};
}

std::vector<std::string> CheckNode(NodeOutcome& outcome, const std::string& before,
                                   const std::string& after, const std::string& errors) {
  std::vector<std::string> failures;
  if (outcome.killed) {
    failures.push_back(
        "hung: killed at the deadline" +
        (outcome.caller.error.empty() ? "" : " (caller: " + outcome.caller.error + ")") +
        "; the caller typed " + Printable(outcome.caller.typed));
    return failures;
  }
  if (!outcome.started) failures.push_back("no caller got through to the door");
  if (outcome.signal != 0) failures.push_back("ended by signal " + std::to_string(outcome.signal));
  if (outcome.exitCode != 0) failures.push_back("exit code " + std::to_string(outcome.exitCode));
  if (const std::string unexpected = UnexpectedErrors(errors); !unexpected.empty()) {
    failures.push_back("error output: " + unexpected);
  }
  if (!outcome.caller.error.empty()) failures.push_back("caller: " + outcome.caller.error);
  if (!failures.empty()) return failures;

  outcome.dropChecked = true;
  if (after.size() != kit::DropRecord::kSize) {
    failures.push_back("drop file is " + std::to_string(after.size()) + " bytes");
    return failures;
  }
  for (std::size_t offset = 0; offset < after.size(); ++offset) {
    if (!MayChange(offset) && after[offset] != before[offset]) {
      failures.push_back("drop byte " + std::to_string(offset) + " was " +
                         std::to_string(At(before, offset)) + ", now " +
                         std::to_string(At(after, offset)));
      if (failures.size() > 5) return failures;
    }
  }
  const CarrierExpectation carrier = ExpectedCarrierLost(outcome.plan, outcome.caller);
  const std::uint8_t lost = At(after, off::kCarrierLost.offset);
  outcome.carrierLost = lost != 0;
  if (lost > 1 || (lost == 0 && !carrier.mayBeClear) || (lost == 1 && !carrier.mayBeSet)) {
    failures.push_back("carrierLost is " + std::to_string(lost) + " (caller " +
                       (outcome.caller.hungUp ? "hung up" : "stayed") + ", " +
                       std::to_string(outcome.caller.answers) + " answers, " +
                       std::to_string(outcome.caller.promptsSeen) + " prompts seen)");
  }
  CheckFlagsAndTime(outcome, after, failures);
  return failures;
}

}  // namespace soak
