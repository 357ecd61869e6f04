/*
 * Turns a record into field=value lines and applies such lines back to a record. Both directions
 * use one list of Field entries built from the record's field table, each pairing a name with a
 * function that shows the value and one that sets it. ApplyText splits the text into lines, and
 * ApplyLine finds the field or single byte that a line names. DumpText applies its own lines to a
 * second record to find the bytes they miss, so each value shown must be one that its setter
 * accepts.
 */
#include "tools/record_text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/text_helpers.h"

namespace tools {
namespace {

// What is wrong with one line; ApplyText adds the line's number.
struct LineError {
  std::string message;
};

// Throws LineError, not the ToolError of the tool's other Fail, so that ApplyText can catch it and
// add the line number.
[[noreturn]] void Fail(std::string message) {
  throw LineError{std::move(message)};
}

// Values as text.

std::string EscapeString(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Blanks at either end would be lost to the trimming of the value.
    const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == value.size());
    // The backslash is tested first because it is printable and would otherwise be written plain.
    // A value of blank, a, backslash, b becomes \x20a\\b.
    if (c == '\\') {
      text += "\\\\";
    } else if (c < 0x20 || c > 0x7E || edgeBlank) {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 0xF];
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes EscapeString, and takes lower-case hexadecimal digits as well. The name serves only the
// error message.
std::string UnescapeString(std::string_view name, std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      value += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      value += '\\';
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      // For \x41 with the backslash at i = 0, the last digit is at 3, which must lie inside the
      // text. The byte is 4 * 16 + 1 = 65, and i then skips the three characters after the
      // backslash.
      value += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      Fail(std::string(name) + ": a backslash must start \\\\ or \\xHH (two hexadecimal digits)");
    }
  }
  return value;
}

long long ParseInteger(std::string_view name, std::string_view text, long long low,
                       long long high) {
  const std::string copy(text);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long value = copy.empty() ? 0 : std::strtoll(copy.c_str(), &end, 10);
  // An empty text never reaches strtoll and leaves end null, so the empty test must come before
  // *end is read. Both low and high are allowed values.
  if (copy.empty() || *end != '\0' || errno == ERANGE || value < low || value > high) {
    Fail(std::string(name) + ": \"" + copy + "\" is not a whole number from " +
         std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

bool ParseBoolean(std::string_view name, std::string_view text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  Fail(std::string(name) + ": \"" + std::string(text) + "\" is not true or false");
}

// Accepts what strtod accepts, such as 1e3, provided nothing is left over after the number.
double ParseDouble(std::string_view name, std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = copy.empty() ? 0 : std::strtod(copy.c_str(), &end);
  if (copy.empty() || *end != '\0') {
    Fail(std::string(name) + ": \"" + copy + "\" is not a number");
  }
  return value;
}

std::string DoubleText(double value) {
  // 17 significant digits bring a double back to the same value. The longest finite result has 24
  // characters, as in -1.2345678901234567e-308, so 40 leaves room to spare.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// One named field of a record: how to show it and how to set it from text.
template <class Record>
struct Field {
  std::string name;
  std::function<std::optional<std::string>(const Record&)> show;  // none: not showable
  std::function<void(Record&, std::string_view)> set;
};

// The tool's view of one field of the record's table (repetition k of a repeated one).
template <class Record>
Field<Record> FieldOf(const kit::RecordField& field, int k) {
  // Repetitions are numbered from 1: a field with a count of 3 gets its name followed by 1, 2 or
  // 3, and one with a count of 1 keeps the plain name.
  const std::string name =
      field.count > 1 ? std::string(field.name) + std::to_string(k) : std::string(field.name);
  // The functions built below hold copies of field, k and name, because they are called after this
  // function has returned.
  switch (field.type) {
    case kit::FieldType::kString:
      return {name,
              [field, k](const Record& r) -> std::optional<std::string> {
                const std::string value = r.String(field, k);
                // A length byte beyond the field's room is left to the byte lines.
                if (value.size() > field.capacity) return std::nullopt;
                return EscapeString(value);
              },
              [field, k, name](Record& r, std::string_view text) {
                const std::string value = UnescapeString(name, text);
                // The length is measured after unescaping, so \x41 counts as one character.
                if (value.size() > field.capacity) {
                  Fail(name + " is too long: " + std::to_string(value.size()) +
                       " characters, at most " + std::to_string(field.capacity));
                }
                r.SetString(field, value, k);
              }};
    case kit::FieldType::kByte:
      return {name, [field](const Record& r) { return std::to_string(r.Byte(field)); },
              [field, name](Record& r, std::string_view text) {
                // ParseInteger has already held the value to 0 to 255, so the cast loses nothing.
                // The kLongint case relies on its range in the same way.
                r.SetByte(field, static_cast<std::uint8_t>(ParseInteger(name, text, 0, 255)));
              }};
    case kit::FieldType::kBoolean:
      return {name,
              [field](const Record& r) { return std::string(r.Boolean(field) ? "true" : "false"); },
              [field, name](Record& r, std::string_view text) {
                r.SetBoolean(field, ParseBoolean(name, text));
              }};
    case kit::FieldType::kLongint:
      return {name, [field](const Record& r) { return std::to_string(r.Longint(field)); },
              [field, name](Record& r, std::string_view text) {
                r.SetLongint(field, static_cast<std::int32_t>(
                                        ParseInteger(name, text, INT32_MIN, INT32_MAX)));
              }};
    case kit::FieldType::kDouble:
      return {name, [field](const Record& r) { return DoubleText(r.Double(field)); },
              [field, name](Record& r, std::string_view text) {
                r.SetDouble(field, ParseDouble(name, text));
              }};
  }
  Fail("field " + name + " has no type");
}

// Every field of the record's table, in its order.
template <class Record, std::size_t N>
std::vector<Field<Record>> FieldsOf(const std::array<kit::RecordField, N>& table) {
  std::vector<Field<Record>> fields;
  for (const kit::RecordField& field : table) {
    for (int k = 1; k <= field.count; ++k) fields.push_back(FieldOf<Record>(field, k));
  }
  return fields;
}

std::vector<Field<kit::NodeConfig>> ConfigFields() {
  return FieldsOf<kit::NodeConfig>(kit::config_field::kAll);
}

std::vector<Field<kit::DropRecord>> DropFields() {
  return FieldsOf<kit::DropRecord>(kit::drop_field::kAll);
}

// One "field=value" line applied to the record.
template <class Record>
void ApplyLine(Record& record, const std::vector<Field<Record>>& fields, std::string_view line) {
  // Only the first = splits the line, so a value may contain more of them: a=b=c gives the name a
  // and the value b=c.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) Fail("expected field=value, got \"" + Trim(line) + "\"");
  const std::string name = Trim(line.substr(0, equals));
  const std::string value = Trim(line.substr(equals + 1));

  static constexpr std::string_view kBytePrefix = "byte.";
  // The byte form is tried before the field names and writes past the setters, which lets it store
  // values they would not produce. The offset is held inside the record.
  if (name.starts_with(kBytePrefix)) {
    const auto offset = static_cast<std::size_t>(
        ParseInteger(name, name.substr(kBytePrefix.size()), 0, Record::kSize - 1));
    record.bytes[offset] = static_cast<std::uint8_t>(ParseInteger(name, value, 0, 255));
    return;
  }
  for (const Field<Record>& field : fields) {
    if (field.name == name) {
      field.set(record, value);
      return;
    }
  }
  // Names are compared exactly, letter case included, so a misspelt one ends here and is not
  // skipped.
  Fail("unknown field \"" + name + "\"");
}

// Lines end at LF; the last one may lack it.
template <class Record>
void ApplyText(Record& record, const std::vector<Field<Record>>& fields, std::string_view text) {
  // Blank and # lines are counted too, so the number in a message is the line's true place in the
  // text.
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // With "a=1", LF, "b=2" the LF is at 3, so four characters go and "b=2" is left. Without an LF
    // the whole rest goes, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    try {
      ApplyLine(record, fields, line);
    } catch (const LineError& error) {
      throw RecordTextError("line " + std::to_string(number) + ": " + error.message);
    }
  }
}

template <class Record>
std::string DumpText(const Record& record, const std::vector<Field<Record>>& fields) {
  std::string text;
  for (const Field<Record>& field : fields) {
    // A string with an overlong length byte shows no value and gets no line here; the comparison
    // below picks up its bytes.
    if (auto value = field.show(record)) text += field.name + "=" + *value + "\n";
  }
  // Whatever the field lines do not give back is written byte by byte.
  Record rebuilt;
  ApplyText(rebuilt, fields, text);
  for (std::size_t i = 0; i < Record::kSize; ++i) {
    if (rebuilt.bytes[i] != record.bytes[i]) {
      // These lines come after the field lines, and later lines win, so they correct single bytes
      // that a field line has set differently.
      text += "byte." + std::to_string(i) + "=" + std::to_string(record.bytes[i]) + "\n";
    }
  }
  return text;
}

}  // namespace

// The record's type picks the overload, and with it the field list that matches the record.
void ApplyRecordText(kit::NodeConfig& record, std::string_view text) {
  ApplyText(record, ConfigFields(), text);
}

void ApplyRecordText(kit::DropRecord& record, std::string_view text) {
  ApplyText(record, DropFields(), text);
}

std::string DumpRecordText(const kit::NodeConfig& record) {
  return DumpText(record, ConfigFields());
}

std::string DumpRecordText(const kit::DropRecord& record) {
  return DumpText(record, DropFields());
}

}  // namespace tools
