/*
 * Gives typed access to the fields of the two records without ever unpacking them: each getter
 * decodes its value from the byte array when called, and each setter encodes straight back into
 * it. The accessors at the bottom only pair a field's offset with one of the template helpers at
 * the top, which hold the storage rules for strings, integers, doubles and booleans. The byte
 * array is therefore the only state, and it must be loaded before a getter means anything. A
 * change to the drop record reaches the disk when SaveDropRecord compares and writes those same
 * bytes.
 */
#include "kit/records.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace kit {
namespace {

// Field access on a record's byte image: little-endian numbers, length-prefixed strings.
template <std::size_t N>
std::string ReadString(const std::array<std::uint8_t, N>& bytes, std::size_t offset) {
  // The length byte counts only the characters, so the text starts one byte later and a zero gives
  // an empty string. Whatever lies past the counted characters is ignored.
  const std::size_t length = bytes[offset];
  // The end is exclusive, so a string may finish on the record's very last byte.
  assert(offset + 1 + length <= N);
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1 + length));
}

// Writes the length byte and the characters; the bytes after them keep what they held.
template <std::size_t N>
void WriteString(std::array<std::uint8_t, N>& bytes, std::size_t offset, std::size_t capacity,
                 std::string_view value) {
  // A value that is too long is cut silently: "12345" with capacity 3 is stored as 3, '1', '2',
  // '3'. The capacity must stay at 255 or less to fit the length byte, and must end before the
  // next field.
  const std::size_t length = std::min(value.size(), capacity);
  bytes[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(value.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

template <std::size_t N>
std::uint64_t ReadLittleEndian(const std::array<std::uint8_t, N>& bytes, std::size_t offset,
                               int size) {
  std::uint64_t value = 0;
  // Starts at the highest byte, so each shift makes room for the next lower one, whatever the
  // host's byte order. The bytes 80 25 00 00 (hex) give 0, 0, 0x25 and then 0x2580, which is 9600.
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
  return value;
}

template <std::size_t N>
void WriteLittleEndian(std::array<std::uint8_t, N>& bytes, std::size_t offset, int size,
                       std::uint64_t value) {
  // The cast keeps the low eight bits of each shifted value, so 9600 is stored as 80 25 00 00
  // (hex). A size above 8 would shift by 64 bits or more, which is undefined.
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Narrowing to 32 unsigned bits first and then changing the sign brings negative numbers back: FF
// FF FF FF reads as -1, not 4294967295.
template <std::size_t N>
std::int32_t ReadLongint(const std::array<std::uint8_t, N>& bytes, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadLittleEndian(bytes, offset, 4)));
}

// Goes through the unsigned type so that a negative number is stored as its two's complement
// pattern: -2 becomes FE FF FF FF.
template <std::size_t N>
void WriteLongint(std::array<std::uint8_t, N>& bytes, std::size_t offset, std::int32_t value) {
  WriteLittleEndian(bytes, offset, 4, static_cast<std::uint32_t>(value));
}

// The eight bytes are taken as the double's bit pattern, not converted as a number: 00 00 00 00 00
// 00 F0 3F (hex) is 1.0.
template <std::size_t N>
double ReadDouble(const std::array<std::uint8_t, N>& bytes, std::size_t offset) {
  return std::bit_cast<double>(ReadLittleEndian(bytes, offset, 8));
}

template <std::size_t N>
void WriteDouble(std::array<std::uint8_t, N>& bytes, std::size_t offset, double value) {
  WriteLittleEndian(bytes, offset, 8, std::bit_cast<std::uint64_t>(value));
}

// Any nonzero byte is true; the kit itself only ever stores 0 or 1.
constexpr std::uint8_t Boolean(bool value) {
  // Setting a flag that was loaded as, say, 0xFF to true changes its byte to 1, so SaveDropRecord
  // then sees a changed record.
  return value ? 1 : 0;
}

// Macros are numbered from 1: macro 1 lies at kMacros itself and macro 3 two strides further on.
// The assert matters because k = 0 would wrap to a huge unsigned index.
std::size_t MacroOffset(int k) {
  assert(k >= 1 && k <= NodeConfig::kMacroCount);
  return config_offset::kMacros + config_offset::kMacroStride * static_cast<std::size_t>(k - 1);
}

}  // namespace

// NodeConfig.

std::string NodeConfig::dropFileDir() const {
  return ReadString(bytes, config_offset::kDropFileDir);
}
std::string NodeConfig::captureDir() const {
  return ReadString(bytes, config_offset::kCaptureDir);
}
// The raw byte, not range-checked here; StartCallerPort refuses values above 15 or, on COM3 and
// COM4, replaces them with 0.
std::uint8_t NodeConfig::portIrq() const {
  return bytes[config_offset::kPortIrq];
}
// Kept as text in the record; StartCallerPort turns it into a number with NumberOrZero, as it does
// the port base.
std::string NodeConfig::portVectorText() const {
  return ReadString(bytes, config_offset::kPortVectorText);
}
std::string NodeConfig::portBaseText() const {
  return ReadString(bytes, config_offset::kPortBaseText);
}
// Counts from 1, while the driver's portIndex is this value less one.
std::uint8_t NodeConfig::comPort() const {
  return bytes[config_offset::kComPort];
}
std::uint8_t NodeConfig::statusForeground() const {
  return bytes[config_offset::kStatusForeground];
}
std::uint8_t NodeConfig::statusBackground() const {
  return bytes[config_offset::kStatusBackground];
}
std::uint8_t NodeConfig::pageForeground() const {
  return bytes[config_offset::kPageForeground];
}
bool NodeConfig::localIgnoreColour() const {
  return bytes[config_offset::kLocalIgnoreColour] != 0;
}
std::string NodeConfig::macro(int k) const {
  return ReadString(bytes, MacroOffset(k));
}

void NodeConfig::setDropFileDir(std::string_view v) {
  WriteString(bytes, config_offset::kDropFileDir, config_capacity::kDropFileDir, v);
}
void NodeConfig::setCaptureDir(std::string_view v) {
  WriteString(bytes, config_offset::kCaptureDir, config_capacity::kCaptureDir, v);
}
void NodeConfig::setPortIrq(std::uint8_t v) {
  bytes[config_offset::kPortIrq] = v;
}
void NodeConfig::setPortVectorText(std::string_view v) {
  WriteString(bytes, config_offset::kPortVectorText, config_capacity::kPortVectorText, v);
}
void NodeConfig::setPortBaseText(std::string_view v) {
  WriteString(bytes, config_offset::kPortBaseText, config_capacity::kPortBaseText, v);
}
void NodeConfig::setComPort(std::uint8_t v) {
  bytes[config_offset::kComPort] = v;
}
void NodeConfig::setStatusForeground(std::uint8_t v) {
  bytes[config_offset::kStatusForeground] = v;
}
void NodeConfig::setStatusBackground(std::uint8_t v) {
  bytes[config_offset::kStatusBackground] = v;
}
void NodeConfig::setPageForeground(std::uint8_t v) {
  bytes[config_offset::kPageForeground] = v;
}
void NodeConfig::setLocalIgnoreColour(bool v) {
  bytes[config_offset::kLocalIgnoreColour] = Boolean(v);
}
// A longer text is cut at the macro capacity, which keeps it off the next macro's length byte.
void NodeConfig::setMacro(int k, std::string_view v) {
  WriteString(bytes, MacroOffset(k), config_capacity::kMacro, v);
}

// DropRecord.

std::string DropRecord::userName() const {
  return ReadString(bytes, drop_offset::kUserName);
}
std::string DropRecord::userSecondLine() const {
  return ReadString(bytes, drop_offset::kUserSecondLine);
}
std::string DropRecord::conferenceAccess() const {
  return ReadString(bytes, drop_offset::kConferenceAccess);
}
std::uint8_t DropRecord::securityLevel() const {
  return bytes[drop_offset::kSecurityLevel];
}
std::int32_t DropRecord::uploadCount() const {
  return ReadLongint(bytes, drop_offset::kUploadCount);
}
std::int32_t DropRecord::downloadCount() const {
  return ReadLongint(bytes, drop_offset::kDownloadCount);
}
double DropRecord::uploadVolume() const {
  return ReadDouble(bytes, drop_offset::kUploadVolume);
}
double DropRecord::downloadVolume() const {
  return ReadDouble(bytes, drop_offset::kDownloadVolume);
}
std::int32_t DropRecord::timeLeft() const {
  return ReadLongint(bytes, drop_offset::kTimeLeft);
}
bool DropRecord::sysopChatted() const {
  return bytes[drop_offset::kSysopChatted] != 0;
}
bool DropRecord::carrierLost() const {
  return bytes[drop_offset::kCarrierLost] != 0;
}
bool DropRecord::flagS() const {
  return bytes[drop_offset::kFlagS] != 0;
}
bool DropRecord::flagC() const {
  return bytes[drop_offset::kFlagC] != 0;
}
// Read afresh by WriteBoth and KitCursorHome to shift the kit cursor's row below the bar, so a
// change takes effect at their next call.
bool DropRecord::statusBarOn() const {
  return bytes[drop_offset::kStatusBarOn] != 0;
}
// While this is true SendRemote writes its text to captureFile, and a failed write ends the
// program.
bool DropRecord::captureOn() const {
  return bytes[drop_offset::kCaptureOn] != 0;
}
bool DropRecord::flagF() const {
  return bytes[drop_offset::kFlagF] != 0;
}
bool DropRecord::sysopPaged() const {
  return bytes[drop_offset::kSysopPaged] != 0;
}
std::string DropRecord::callerEmulation() const {
  return ReadString(bytes, drop_offset::kCallerEmulation);
}
bool DropRecord::localMode() const {
  return bytes[drop_offset::kLocalMode] != 0;
}
// KitOpenPort hands this to the driver unchecked; a speed the driver refuses leaves the UART's as
// it was.
std::int32_t DropRecord::baudRate() const {
  return ReadLongint(bytes, drop_offset::kBaudRate);
}

void DropRecord::setUserName(std::string_view v) {
  WriteString(bytes, drop_offset::kUserName, drop_capacity::kUserName, v);
}
void DropRecord::setUserSecondLine(std::string_view v) {
  WriteString(bytes, drop_offset::kUserSecondLine, drop_capacity::kUserSecondLine, v);
}
void DropRecord::setConferenceAccess(std::string_view v) {
  WriteString(bytes, drop_offset::kConferenceAccess, drop_capacity::kConferenceAccess, v);
}
void DropRecord::setSecurityLevel(std::uint8_t v) {
  bytes[drop_offset::kSecurityLevel] = v;
}
void DropRecord::setUploadCount(std::int32_t v) {
  WriteLongint(bytes, drop_offset::kUploadCount, v);
}
void DropRecord::setDownloadCount(std::int32_t v) {
  WriteLongint(bytes, drop_offset::kDownloadCount, v);
}
void DropRecord::setUploadVolume(double v) {
  WriteDouble(bytes, drop_offset::kUploadVolume, v);
}
void DropRecord::setDownloadVolume(double v) {
  WriteDouble(bytes, drop_offset::kDownloadVolume, v);
}
void DropRecord::setTimeLeft(std::int32_t v) {
  WriteLongint(bytes, drop_offset::kTimeLeft, v);
}
void DropRecord::setSysopChatted(bool v) {
  bytes[drop_offset::kSysopChatted] = Boolean(v);
}
void DropRecord::setCarrierLost(bool v) {
  bytes[drop_offset::kCarrierLost] = Boolean(v);
}
void DropRecord::setFlagS(bool v) {
  bytes[drop_offset::kFlagS] = Boolean(v);
}
void DropRecord::setFlagC(bool v) {
  bytes[drop_offset::kFlagC] = Boolean(v);
}
// Changes only the flag; the kit cursor stays where it is until KitCursorHome or a write moves it.
void DropRecord::setStatusBarOn(bool v) {
  bytes[drop_offset::kStatusBarOn] = Boolean(v);
}
// Does not open or close the capture file, which has to be ready before text is sent with the flag
// on.
void DropRecord::setCaptureOn(bool v) {
  bytes[drop_offset::kCaptureOn] = Boolean(v);
}
void DropRecord::setFlagF(bool v) {
  bytes[drop_offset::kFlagF] = Boolean(v);
}
void DropRecord::setSysopPaged(bool v) {
  bytes[drop_offset::kSysopPaged] = Boolean(v);
}
void DropRecord::setCallerEmulation(std::string_view v) {
  WriteString(bytes, drop_offset::kCallerEmulation, drop_capacity::kCallerEmulation, v);
}
// Has to be settled before StartCallerPort: StopCallerPort tests the same flag, and skips the
// drain and the close when it is true.
void DropRecord::setLocalMode(bool v) {
  bytes[drop_offset::kLocalMode] = Boolean(v);
}
// Only stores the number; an open port keeps its speed until KitOpenPort runs again.
void DropRecord::setBaudRate(std::int32_t v) {
  WriteLongint(bytes, drop_offset::kBaudRate, v);
}

}  // namespace kit
