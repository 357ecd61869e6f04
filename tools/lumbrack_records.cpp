// lumbrack-records: makes the node configuration (CONFIG.<node>) and the caller's drop file
// (VQDOOR.<node>) from readable text, and shows them as the same text.
//
//   lumbrack-records make config|drop FILE [--from OLD] < fields.txt
//   lumbrack-records dump config|drop FILE
//
// The text holds one "field=value" a line; blank lines and lines starting with "#" are
// skipped. Field names are the records' own. "byte.<offset>=<0..255>" sets any single byte.
// Strings may hold \xHH for any byte of the PC character set and \\ for a backslash. A record
// starts as zeros, or as the record in OLD. Lines apply in order, so a later one wins.
//
// dump prints every field, then a byte.<offset> line for each byte that the fields do not
// give back (reserved bytes that are not zero, a boolean stored as 2, ...), so that making a
// record from its dump gives the same bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/records.h"

namespace {

constexpr int kExitError = 2;

struct ToolError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) {
  throw ToolError{std::move(message)};
}

// Values as text.

std::string Trim(std::string_view text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::string EscapeString(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Blanks at either end would be lost to the trimming of the value.
    const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == value.size());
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
  errno = 0;
  const long long value = copy.empty() ? 0 : std::strtoll(copy.c_str(), &end, 10);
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

template <class Record>
Field<Record> StringField(std::string name, std::string (Record::*get)() const,
                          void (Record::*put)(std::string_view), std::size_t capacity) {
  return {name,
          [get, capacity](const Record& r) -> std::optional<std::string> {
            const std::string value = (r.*get)();
            // A length byte beyond the field's room is left to the byte lines.
            if (value.size() > capacity) return std::nullopt;
            return EscapeString(value);
          },
          [name, put, capacity](Record& r, std::string_view text) {
            const std::string value = UnescapeString(name, text);
            if (value.size() > capacity) {
              Fail(name + " is too long: " + std::to_string(value.size()) +
                   " characters, at most " + std::to_string(capacity));
            }
            (r.*put)(value);
          }};
}

template <class Record>
Field<Record> ByteField(std::string name, std::uint8_t (Record::*get)() const,
                        void (Record::*put)(std::uint8_t)) {
  return {name, [get](const Record& r) { return std::to_string((r.*get)()); },
          [name, put](Record& r, std::string_view text) {
            (r.*put)(static_cast<std::uint8_t>(ParseInteger(name, text, 0, 255)));
          }};
}

template <class Record>
Field<Record> BooleanField(std::string name, bool (Record::*get)() const,
                           void (Record::*put)(bool)) {
  return {name, [get](const Record& r) { return std::string((r.*get)() ? "true" : "false"); },
          [name, put](Record& r, std::string_view text) { (r.*put)(ParseBoolean(name, text)); }};
}

template <class Record>
Field<Record> LongintField(std::string name, std::int32_t (Record::*get)() const,
                           void (Record::*put)(std::int32_t)) {
  return {name, [get](const Record& r) { return std::to_string((r.*get)()); },
          [name, put](Record& r, std::string_view text) {
            (r.*put)(static_cast<std::int32_t>(ParseInteger(name, text, INT32_MIN, INT32_MAX)));
          }};
}

template <class Record>
Field<Record> DoubleField(std::string name, double (Record::*get)() const,
                          void (Record::*put)(double)) {
  return {name, [get](const Record& r) { return DoubleText((r.*get)()); },
          [name, put](Record& r, std::string_view text) { (r.*put)(ParseDouble(name, text)); }};
}

std::vector<Field<kit::NodeConfig>> ConfigFields() {
  using kit::NodeConfig;
  namespace cap = kit::config_capacity;
  std::vector<Field<NodeConfig>> fields = {
      StringField("dropFileDir", &NodeConfig::dropFileDir, &NodeConfig::setDropFileDir,
                  cap::kDropFileDir),
      StringField("captureDir", &NodeConfig::captureDir, &NodeConfig::setCaptureDir,
                  cap::kCaptureDir),
      ByteField("portIrq", &NodeConfig::portIrq, &NodeConfig::setPortIrq),
      StringField("portVectorText", &NodeConfig::portVectorText, &NodeConfig::setPortVectorText,
                  cap::kPortVectorText),
      StringField("portBaseText", &NodeConfig::portBaseText, &NodeConfig::setPortBaseText,
                  cap::kPortBaseText),
      ByteField("comPort", &NodeConfig::comPort, &NodeConfig::setComPort),
      ByteField("statusForeground", &NodeConfig::statusForeground,
                &NodeConfig::setStatusForeground),
      ByteField("statusBackground", &NodeConfig::statusBackground,
                &NodeConfig::setStatusBackground),
      ByteField("pageForeground", &NodeConfig::pageForeground, &NodeConfig::setPageForeground),
      BooleanField("localIgnoreColour", &NodeConfig::localIgnoreColour,
                   &NodeConfig::setLocalIgnoreColour),
  };
  for (int k = 1; k <= NodeConfig::kMacroCount; ++k) {
    const std::string name = "macro" + std::to_string(k);
    fields.push_back({name,
                      [k](const NodeConfig& r) -> std::optional<std::string> {
                        const std::string value = r.macro(k);
                        if (value.size() > cap::kMacro) return std::nullopt;
                        return EscapeString(value);
                      },
                      [k, name](NodeConfig& r, std::string_view text) {
                        const std::string value = UnescapeString(name, text);
                        if (value.size() > cap::kMacro) {
                          Fail(name + " is too long: " + std::to_string(value.size()) +
                               " characters, at most " + std::to_string(cap::kMacro));
                        }
                        r.setMacro(k, value);
                      }});
  }
  return fields;
}

std::vector<Field<kit::DropRecord>> DropFields() {
  using kit::DropRecord;
  namespace cap = kit::drop_capacity;
  return {
      StringField("userName", &DropRecord::userName, &DropRecord::setUserName, cap::kUserName),
      StringField("userSecondLine", &DropRecord::userSecondLine, &DropRecord::setUserSecondLine,
                  cap::kUserSecondLine),
      StringField("conferenceAccess", &DropRecord::conferenceAccess,
                  &DropRecord::setConferenceAccess, cap::kConferenceAccess),
      ByteField("securityLevel", &DropRecord::securityLevel, &DropRecord::setSecurityLevel),
      LongintField("uploadCount", &DropRecord::uploadCount, &DropRecord::setUploadCount),
      LongintField("downloadCount", &DropRecord::downloadCount, &DropRecord::setDownloadCount),
      DoubleField("uploadVolume", &DropRecord::uploadVolume, &DropRecord::setUploadVolume),
      DoubleField("downloadVolume", &DropRecord::downloadVolume, &DropRecord::setDownloadVolume),
      LongintField("timeLeft", &DropRecord::timeLeft, &DropRecord::setTimeLeft),
      BooleanField("sysopChatted", &DropRecord::sysopChatted, &DropRecord::setSysopChatted),
      BooleanField("carrierLost", &DropRecord::carrierLost, &DropRecord::setCarrierLost),
      BooleanField("flagS", &DropRecord::flagS, &DropRecord::setFlagS),
      BooleanField("flagC", &DropRecord::flagC, &DropRecord::setFlagC),
      BooleanField("statusBarOn", &DropRecord::statusBarOn, &DropRecord::setStatusBarOn),
      BooleanField("captureOn", &DropRecord::captureOn, &DropRecord::setCaptureOn),
      BooleanField("flagF", &DropRecord::flagF, &DropRecord::setFlagF),
      BooleanField("sysopPaged", &DropRecord::sysopPaged, &DropRecord::setSysopPaged),
      StringField("callerEmulation", &DropRecord::callerEmulation, &DropRecord::setCallerEmulation,
                  cap::kCallerEmulation),
      BooleanField("localMode", &DropRecord::localMode, &DropRecord::setLocalMode),
      LongintField("baudRate", &DropRecord::baudRate, &DropRecord::setBaudRate),
  };
}

// One "field=value" line applied to the record.
template <class Record>
void ApplyLine(Record& record, const std::vector<Field<Record>>& fields, std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) Fail("expected field=value, got \"" + Trim(line) + "\"");
  const std::string name = Trim(line.substr(0, equals));
  const std::string value = Trim(line.substr(equals + 1));

  static constexpr std::string_view kBytePrefix = "byte.";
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
  Fail("unknown field \"" + name + "\"");
}

template <class Record>
void ApplyText(Record& record, const std::vector<Field<Record>>& fields, std::istream& in) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    try {
      ApplyLine(record, fields, line);
    } catch (const ToolError& error) {
      Fail("line " + std::to_string(number) + ": " + error.message);
    }
  }
}

template <class Record>
std::string DumpText(const Record& record, const std::vector<Field<Record>>& fields) {
  std::string text;
  for (const Field<Record>& field : fields) {
    if (auto value = field.show(record)) text += field.name + "=" + *value + "\n";
  }
  // Whatever the field lines do not give back is written byte by byte.
  Record rebuilt;
  std::istringstream in(text);
  ApplyText(rebuilt, fields, in);
  for (std::size_t i = 0; i < Record::kSize; ++i) {
    if (rebuilt.bytes[i] != record.bytes[i]) {
      text += "byte." + std::to_string(i) + "=" + std::to_string(record.bytes[i]) + "\n";
    }
  }
  return text;
}

template <class Record>
Record ReadRecord(const std::string& path, std::string_view kind) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  const std::string contents((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (contents.size() != Record::kSize) {
    Fail(path + " is " + std::to_string(contents.size()) + " bytes; a " + std::string(kind) +
         " record is " + std::to_string(Record::kSize) + " bytes");
  }
  Record record;
  std::copy(contents.begin(), contents.end(), record.bytes.begin());
  return record;
}

template <class Record>
void WriteRecord(const std::string& path, const Record& record) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(record.bytes.data()),
            static_cast<std::streamsize>(record.bytes.size()));
  out.close();
  if (!out) Fail("cannot write " + path);
}

struct Command {
  std::string action;  // make or dump
  std::string kind;    // config or drop
  std::string path;
  std::string from;  // make only: the record to start from
};

constexpr char kUsage[] =
    "usage: lumbrack-records make config|drop FILE [--from OLD] < fields.txt\n"
    "       lumbrack-records dump config|drop FILE";

Command ParseCommand(int argc, char** argv) {
  Command command;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--from") {
      if (i + 1 >= argc) Fail("--from needs a file");
      command.from = argv[++i];
    } else {
      words.push_back(word);
    }
  }
  if (words.size() != 3) Fail(kUsage);
  command.action = words[0];
  command.kind = words[1];
  command.path = words[2];
  if (command.action != "make" && command.action != "dump") Fail(kUsage);
  if (command.kind != "config" && command.kind != "drop") Fail(kUsage);
  if (command.action == "dump" && !command.from.empty()) Fail("--from is for make only");
  return command;
}

template <class Record>
void Run(const Command& command, const std::vector<Field<Record>>& fields) {
  if (command.action == "dump") {
    std::cout << DumpText(ReadRecord<Record>(command.path, command.kind), fields);
    return;
  }
  Record record;
  if (!command.from.empty()) record = ReadRecord<Record>(command.from, command.kind);
  ApplyText(record, fields, std::cin);
  WriteRecord(command.path, record);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Command command = ParseCommand(argc, argv);
    if (command.kind == "config") {
      Run(command, ConfigFields());
    } else {
      Run(command, DropFields());
    }
  } catch (const ToolError& error) {
    std::cerr << "lumbrack-records: " << error.message << "\n";
    return kExitError;
  }
  return 0;
}
