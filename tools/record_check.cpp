/*
 * Looks through a record's raw bytes and decoded values and lists what it finds, leaving the
 * record unchanged. Each CheckRecord sets up a Checker over the record's bytes, runs Layout over
 * the record's field table and tests single values by range or meaning. Faults and warnings go
 * into one list in the order they are found, and Findings hands it over at the end. The port text
 * and emulation tests skip a string whose length byte Layout has already reported, so one bad
 * length does not give two findings.
 */
#include "tools/record_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/helpers.h"

namespace tools {
namespace {

constexpr int kHighestComPort = 8;
constexpr int kHighestIrq = 15;
constexpr int kHighestVector = 0xFF;
constexpr int kHighestBase = 0xFFFF;
constexpr int kHighestColour = 15;

// Keeps a pointer to the record's bytes, not a copy, so the record must outlive the checker. The
// offsets are used as given, so they must come from the table of the same record type.
class Checker {
 public:
  explicit Checker(const std::uint8_t* bytes) : bytes_(bytes) {}

  void Fault(std::string field, std::string message) {
    findings_.push_back({true, std::move(field), std::move(message)});
  }
  void Warn(std::string field, std::string message) {
    findings_.push_back({false, std::move(field), std::move(message)});
  }

  // The length byte of the string at `offset` within the field's room.
  void StringLength(std::string field, std::size_t offset, std::size_t capacity) {
    const std::uint8_t length = bytes_[offset];
    // A length equal to the capacity is a full field and passes; with room for 8 characters, 9 is
    // the first fault.
    if (length > capacity) {
      Fault(std::move(field), "its length byte says " + std::to_string(length) +
                                  " characters, but the field holds at most " +
                                  std::to_string(capacity));
    }
  }

  // Every string's length byte and every boolean of the record's table, strings first.
  template <std::size_t N>
  void Layout(const std::array<kit::RecordField, N>& table) {
    for (const kit::RecordField& field : table) {
      if (field.type != kit::FieldType::kString) continue;
      for (int k = 1; k <= field.count; ++k) {
        // Repetitions are numbered from 1 as in the dump text, so the name in a finding can be
        // used as it stands in a field=value line.
        const std::string name =
            std::string(field.name) + (field.count > 1 ? std::to_string(k) : "");
        StringLength(name, field.OffsetOf(k), field.capacity);
      }
    }
    for (const kit::RecordField& field : table) {
      if (field.type == kit::FieldType::kBoolean) Boolean(std::string(field.name), field.offset);
    }
  }

  void Boolean(std::string field, std::size_t offset) {
    const std::uint8_t value = bytes_[offset];
    if (value > 1) {
      Fault(std::move(field),
            "a boolean is 0 or 1, this one is " + std::to_string(value) + " (read as true)");
    }
  }

  // A number stored as text by the whole-number rule, empty or 0 keeping the driver's own.
  void NumberText(std::string field, std::string_view text, std::int32_t highest,
                  std::string_view keeps) {
    if (text.empty()) return;
    const std::optional<std::int32_t> value = kit::ParseWholeNumber(text);
    if (!value) {
      Fault(std::move(field), "\"" + std::string(text) +
                                  "\" is not a number (decimal, or hexadecimal after $); the " +
                                  std::string(keeps) + " is kept");
    } else if (*value < 0 || *value > highest) {
      // Both ends are allowed: with a highest value of 255, 255 passes and 256 is a fault.
      Fault(std::move(field), "\"" + std::string(text) + "\" is outside 0 to " +
                                  std::to_string(highest) + "; only its low bits are used");
    }
  }

  // Moves the list out, so it is called once, as the last step.
  std::vector<Finding> Findings() { return std::move(findings_); }

 private:
  const std::uint8_t* bytes_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckRecord(const kit::NodeConfig& config) {
  namespace field = kit::config_field;
  Checker check(config.bytes.data());
  // The drop folder's room is larger than any length byte, so only its emptiness matters.
  if (config.dropFileDir().empty()) {
    check.Warn("dropFileDir", "empty: the door looks for \\VQDOOR.<node> in the root folder");
  }
  check.Layout(field::kAll);

  if (config.comPort() < 1 || config.comPort() > kHighestComPort) {
    check.Fault("comPort", std::to_string(config.comPort()) +
                               " is not a COM port from 1 to 8 (callers on the local console "
                               "do not use it)");
  }
  // Only the upper end is tested, because 0 is a valid setting.
  if (config.portIrq() > kHighestIrq) {
    check.Fault("portIrq", std::to_string(config.portIrq()) +
                               " is not an IRQ line from 0 (the driver's own) to 15");
  }
  // An overlong length byte is already a fault from Layout. Testing the text it claims would only
  // add a misleading second finding.
  if (config.bytes[field::kPortVectorText.offset] <= field::kPortVectorText.capacity) {
    check.NumberText("portVectorText", config.portVectorText(), kHighestVector,
                     "driver's built-in vector");
  }
  if (config.bytes[field::kPortBaseText.offset] <= field::kPortBaseText.capacity) {
    check.NumberText("portBaseText", config.portBaseText(), kHighestBase,
                     "driver's built-in address");
  }
  // The pairs sit in one braced list, so the three colours must have the same type. Inside the
  // loop, field is the pair's name and hides the namespace alias.
  for (const auto& [field, colour] : {std::pair{"statusForeground", config.statusForeground()},
                                      std::pair{"statusBackground", config.statusBackground()},
                                      std::pair{"pageForeground", config.pageForeground()}}) {
    if (colour > kHighestColour) {
      check.Warn(field, std::to_string(colour) + " is not a colour from 0 to 15");
    }
  }
  return check.Findings();
}

std::vector<Finding> CheckRecord(const kit::DropRecord& drop) {
  Checker check(drop.bytes.data());
  check.Layout(kit::drop_field::kAll);
  // Zero passes here; only a negative speed is a fault.
  if (drop.baudRate() < 0) {
    check.Fault("baudRate", std::to_string(drop.baudRate()) + " is not a line speed");
  }
  const std::string emulation = drop.callerEmulation();
  // The match is exact, so "ans" is warned about too. The size test leaves an overlong string to
  // the fault from Layout.
  if (emulation != "ANS" && emulation != "ASC" &&
      emulation.size() <= kit::drop_field::kCallerEmulation.capacity) {
    check.Warn("callerEmulation",
               "\"" + emulation + "\" gives plain text; only ANS (in capitals) gives ANSI");
  }
  if (drop.timeLeft() <= 0) {
    check.Warn("timeLeft", std::to_string(drop.timeLeft()) + ": the caller has no time left");
  }
  if (drop.userName().empty()) check.Warn("userName", "empty: the status bar shows no name");
  return check.Findings();
}

}  // namespace tools
