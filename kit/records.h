// The two records the BBS hands the door: the node's configuration and the caller's drop file.
//
// Both are kept as byte images of the files, so every reserved byte survives; the accessors
// read and write the fields in place, little-endian, with length-prefixed strings. Each
// record's fields are described once, in its field table below (name, type, offset and a
// string's capacity): the accessors, the record tool and its check all read that table.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// How a field is stored.
enum class FieldType : std::uint8_t {
  kString,   // a length byte, then the characters
  kByte,     // 0 to 255
  kBoolean,  // one byte; any nonzero value is true, the kit stores 1
  kLongint,  // signed 32 bits
  kDouble,   // an IEEE 754 double
};

struct RecordField {
  std::string_view name;  // as the record tool writes it
  FieldType type;
  std::size_t offset;
  // A string's characters: its room up to the next field, less the length byte (the drop
  // folder's room is larger than any string).
  std::size_t capacity = 0;
  // A field repeated `count` times, `stride` bytes apart, is named name1, name2, ...
  int count = 1;
  std::size_t stride = 0;

  // Where repetition k (1 .. count) lies.
  constexpr std::size_t OffsetOf(int k) const {
    return offset + stride * static_cast<std::size_t>(k - 1);
  }
};

// The node configuration's fields.
namespace config_field {
using enum FieldType;
inline constexpr RecordField kDropFileDir{"dropFileDir", kString, 174, 255};
inline constexpr RecordField kCaptureDir{"captureDir", kString, 723, 121};
inline constexpr RecordField kPortIrq{"portIrq", kByte, 845};
inline constexpr RecordField kPortVectorText{"portVectorText", kString, 846, 3};
inline constexpr RecordField kPortBaseText{"portBaseText", kString, 850, 6};
inline constexpr RecordField kComPort{"comPort", kByte, 857};
inline constexpr RecordField kStatusForeground{"statusForeground", kByte, 1546};
inline constexpr RecordField kStatusBackground{"statusBackground", kByte, 1547};
inline constexpr RecordField kPageForeground{"pageForeground", kByte, 1548};
inline constexpr RecordField kLocalIgnoreColour{"localIgnoreColour", kBoolean, 1553};
inline constexpr RecordField kMacro{"macro", kString, 2313, 65, 20, 66};
// Every field, in the record's order.
inline constexpr std::array kAll = {
    kDropFileDir, kCaptureDir,       kPortIrq,          kPortVectorText, kPortBaseText,
    kComPort,     kStatusForeground, kStatusBackground, kPageForeground, kLocalIgnoreColour,
    kMacro};
}  // namespace config_field

// The drop record's fields.
namespace drop_field {
using enum FieldType;
inline constexpr RecordField kUserName{"userName", kString, 0, 30};
inline constexpr RecordField kUserSecondLine{"userSecondLine", kString, 31, 170};
inline constexpr RecordField kConferenceAccess{"conferenceAccess", kString, 202, 11};
inline constexpr RecordField kSecurityLevel{"securityLevel", kByte, 214};
inline constexpr RecordField kUploadCount{"uploadCount", kLongint, 227};
inline constexpr RecordField kDownloadCount{"downloadCount", kLongint, 231};
inline constexpr RecordField kUploadVolume{"uploadVolume", kDouble, 235};
inline constexpr RecordField kDownloadVolume{"downloadVolume", kDouble, 243};
inline constexpr RecordField kTimeLeft{"timeLeft", kLongint, 368};
inline constexpr RecordField kSysopChatted{"sysopChatted", kBoolean, 737};
inline constexpr RecordField kCarrierLost{"carrierLost", kBoolean, 740};
inline constexpr RecordField kFlagS{"flagS", kBoolean, 754};
inline constexpr RecordField kFlagC{"flagC", kBoolean, 755};
inline constexpr RecordField kStatusBarOn{"statusBarOn", kBoolean, 756};
inline constexpr RecordField kCaptureOn{"captureOn", kBoolean, 757};
inline constexpr RecordField kFlagF{"flagF", kBoolean, 758};
inline constexpr RecordField kSysopPaged{"sysopPaged", kBoolean, 760};
inline constexpr RecordField kCallerEmulation{"callerEmulation", kString, 761, 3};
inline constexpr RecordField kLocalMode{"localMode", kBoolean, 765};
inline constexpr RecordField kBaudRate{"baudRate", kLongint, 1114};
// Every field, in the record's order.
inline constexpr std::array kAll = {
    kUserName,    kUserSecondLine,  kConferenceAccess, kSecurityLevel,
    kUploadCount, kDownloadCount,   kUploadVolume,     kDownloadVolume,
    kTimeLeft,    kSysopChatted,    kCarrierLost,      kFlagS,
    kFlagC,       kStatusBarOn,     kCaptureOn,        kFlagF,
    kSysopPaged,  kCallerEmulation, kLocalMode,        kBaudRate};
}  // namespace drop_field

// A record's byte image and the reading and writing of a field in it; k picks the repetition
// of a repeated field.
template <std::size_t N>
class RecordImage {
 public:
  static constexpr std::size_t kSize = N;

  std::array<std::uint8_t, N> bytes{};

  std::string String(const RecordField& field, int k = 1) const {
    const std::size_t at = field.OffsetOf(k);
    const std::size_t length = bytes[at];
    assert(at + 1 + length <= N);
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
  }
  // Writes the length byte and at most `capacity` characters; the bytes after them keep what
  // they held.
  void SetString(const RecordField& field, std::string_view value, int k = 1) {
    const std::size_t at = field.OffsetOf(k);
    const std::size_t length = std::min(value.size(), field.capacity);
    bytes[at] = static_cast<std::uint8_t>(length);
    std::copy_n(value.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
  }
  std::uint8_t Byte(const RecordField& field) const { return bytes[field.offset]; }
  void SetByte(const RecordField& field, std::uint8_t value) { bytes[field.offset] = value; }
  bool Boolean(const RecordField& field) const { return bytes[field.offset] != 0; }
  void SetBoolean(const RecordField& field, bool value) { bytes[field.offset] = value ? 1 : 0; }
  std::int32_t Longint(const RecordField& field) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndian(field.offset, 4)));
  }
  void SetLongint(const RecordField& field, std::int32_t value) {
    SetLittleEndian(field.offset, 4, static_cast<std::uint32_t>(value));
  }
  double Double(const RecordField& field) const {
    return std::bit_cast<double>(LittleEndian(field.offset, 8));
  }
  void SetDouble(const RecordField& field, double value) {
    SetLittleEndian(field.offset, 8, std::bit_cast<std::uint64_t>(value));
  }

  // The raw byte of a boolean field, for toggling by the 0 -> 1, else -> 0 rule.
  std::uint8_t& byteAt(std::size_t offset) { return bytes[offset]; }

 private:
  std::uint64_t LittleEndian(std::size_t offset, int size) const {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
    return value;
  }
  void SetLittleEndian(std::size_t offset, int size, std::uint64_t value) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
};

class NodeConfig : public RecordImage<10000> {
 public:
  static constexpr int kMacroCount = config_field::kMacro.count;

  std::string dropFileDir() const { return String(config_field::kDropFileDir); }
  std::string captureDir() const { return String(config_field::kCaptureDir); }
  std::uint8_t portIrq() const { return Byte(config_field::kPortIrq); }
  std::string portVectorText() const { return String(config_field::kPortVectorText); }
  std::string portBaseText() const { return String(config_field::kPortBaseText); }
  std::uint8_t comPort() const { return Byte(config_field::kComPort); }
  std::uint8_t statusForeground() const { return Byte(config_field::kStatusForeground); }
  std::uint8_t statusBackground() const { return Byte(config_field::kStatusBackground); }
  std::uint8_t pageForeground() const { return Byte(config_field::kPageForeground); }
  bool localIgnoreColour() const { return Boolean(config_field::kLocalIgnoreColour); }
  std::string macro(int k) const { return String(config_field::kMacro, MacroIndex(k)); }

  void setDropFileDir(std::string_view v) { SetString(config_field::kDropFileDir, v); }
  void setCaptureDir(std::string_view v) { SetString(config_field::kCaptureDir, v); }
  void setPortIrq(std::uint8_t v) { SetByte(config_field::kPortIrq, v); }
  void setPortVectorText(std::string_view v) { SetString(config_field::kPortVectorText, v); }
  void setPortBaseText(std::string_view v) { SetString(config_field::kPortBaseText, v); }
  void setComPort(std::uint8_t v) { SetByte(config_field::kComPort, v); }
  void setStatusForeground(std::uint8_t v) { SetByte(config_field::kStatusForeground, v); }
  void setStatusBackground(std::uint8_t v) { SetByte(config_field::kStatusBackground, v); }
  void setPageForeground(std::uint8_t v) { SetByte(config_field::kPageForeground, v); }
  void setLocalIgnoreColour(bool v) { SetBoolean(config_field::kLocalIgnoreColour, v); }
  void setMacro(int k, std::string_view v) { SetString(config_field::kMacro, v, MacroIndex(k)); }

 private:
  static int MacroIndex(int k) {
    assert(k >= 1 && k <= kMacroCount);
    return k;
  }
};

class DropRecord : public RecordImage<1453> {
 public:
  std::string userName() const { return String(drop_field::kUserName); }
  std::string userSecondLine() const { return String(drop_field::kUserSecondLine); }
  std::string conferenceAccess() const { return String(drop_field::kConferenceAccess); }
  std::uint8_t securityLevel() const { return Byte(drop_field::kSecurityLevel); }
  std::int32_t uploadCount() const { return Longint(drop_field::kUploadCount); }
  std::int32_t downloadCount() const { return Longint(drop_field::kDownloadCount); }
  double uploadVolume() const { return Double(drop_field::kUploadVolume); }
  double downloadVolume() const { return Double(drop_field::kDownloadVolume); }
  std::int32_t timeLeft() const { return Longint(drop_field::kTimeLeft); }
  bool sysopChatted() const { return Boolean(drop_field::kSysopChatted); }
  bool carrierLost() const { return Boolean(drop_field::kCarrierLost); }
  bool flagS() const { return Boolean(drop_field::kFlagS); }
  bool flagC() const { return Boolean(drop_field::kFlagC); }
  bool statusBarOn() const { return Boolean(drop_field::kStatusBarOn); }
  bool captureOn() const { return Boolean(drop_field::kCaptureOn); }
  bool flagF() const { return Boolean(drop_field::kFlagF); }
  bool sysopPaged() const { return Boolean(drop_field::kSysopPaged); }
  std::string callerEmulation() const { return String(drop_field::kCallerEmulation); }
  bool localMode() const { return Boolean(drop_field::kLocalMode); }
  std::int32_t baudRate() const { return Longint(drop_field::kBaudRate); }

  void setUserName(std::string_view v) { SetString(drop_field::kUserName, v); }
  void setUserSecondLine(std::string_view v) { SetString(drop_field::kUserSecondLine, v); }
  void setConferenceAccess(std::string_view v) { SetString(drop_field::kConferenceAccess, v); }
  void setSecurityLevel(std::uint8_t v) { SetByte(drop_field::kSecurityLevel, v); }
  void setUploadCount(std::int32_t v) { SetLongint(drop_field::kUploadCount, v); }
  void setDownloadCount(std::int32_t v) { SetLongint(drop_field::kDownloadCount, v); }
  void setUploadVolume(double v) { SetDouble(drop_field::kUploadVolume, v); }
  void setDownloadVolume(double v) { SetDouble(drop_field::kDownloadVolume, v); }
  void setTimeLeft(std::int32_t v) { SetLongint(drop_field::kTimeLeft, v); }
  void setSysopChatted(bool v) { SetBoolean(drop_field::kSysopChatted, v); }
  void setCarrierLost(bool v) { SetBoolean(drop_field::kCarrierLost, v); }
  void setFlagS(bool v) { SetBoolean(drop_field::kFlagS, v); }
  void setFlagC(bool v) { SetBoolean(drop_field::kFlagC, v); }
  void setStatusBarOn(bool v) { SetBoolean(drop_field::kStatusBarOn, v); }
  void setCaptureOn(bool v) { SetBoolean(drop_field::kCaptureOn, v); }
  void setFlagF(bool v) { SetBoolean(drop_field::kFlagF, v); }
  void setSysopPaged(bool v) { SetBoolean(drop_field::kSysopPaged, v); }
  void setCallerEmulation(std::string_view v) { SetString(drop_field::kCallerEmulation, v); }
  void setLocalMode(bool v) { SetBoolean(drop_field::kLocalMode, v); }
  void setBaudRate(std::int32_t v) { SetLongint(drop_field::kBaudRate, v); }
};

}  // namespace kit
