// The two records the BBS hands the door: the node's configuration and the caller's drop file.
//
// Both are kept as byte images of the files, so every reserved byte survives; the accessors
// read and write the fields in place, little-endian, with length-prefixed strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

class NodeConfig {
 public:
  static constexpr std::size_t kSize = 10000;
  static constexpr int kMacroCount = 20;

  std::array<std::uint8_t, kSize> bytes{};

  std::string dropFileDir() const;
  std::string captureDir() const;
  std::uint8_t portIrq() const;
  std::string portVectorText() const;
  std::string portBaseText() const;
  std::uint8_t comPort() const;
  std::uint8_t statusForeground() const;
  std::uint8_t statusBackground() const;
  std::uint8_t pageForeground() const;
  bool localIgnoreColour() const;
  std::string macro(int k) const;  // k = 1..20

  void setDropFileDir(std::string_view v);
  void setCaptureDir(std::string_view v);
  void setPortIrq(std::uint8_t v);
  void setPortVectorText(std::string_view v);
  void setPortBaseText(std::string_view v);
  void setComPort(std::uint8_t v);
  void setStatusForeground(std::uint8_t v);
  void setStatusBackground(std::uint8_t v);
  void setPageForeground(std::uint8_t v);
  void setLocalIgnoreColour(bool v);
  void setMacro(int k, std::string_view v);
};

class DropRecord {
 public:
  static constexpr std::size_t kSize = 1453;

  std::array<std::uint8_t, kSize> bytes{};

  std::string userName() const;
  std::string userSecondLine() const;
  std::string conferenceAccess() const;
  std::uint8_t securityLevel() const;
  std::int32_t uploadCount() const;
  std::int32_t downloadCount() const;
  double uploadVolume() const;
  double downloadVolume() const;
  std::int32_t timeLeft() const;
  bool sysopChatted() const;
  bool carrierLost() const;
  bool flagS() const;
  bool flagC() const;
  bool statusBarOn() const;
  bool captureOn() const;
  bool flagF() const;
  bool sysopPaged() const;
  std::string callerEmulation() const;
  bool localMode() const;
  std::int32_t baudRate() const;

  void setUserName(std::string_view v);
  void setUserSecondLine(std::string_view v);
  void setConferenceAccess(std::string_view v);
  void setSecurityLevel(std::uint8_t v);
  void setUploadCount(std::int32_t v);
  void setDownloadCount(std::int32_t v);
  void setUploadVolume(double v);
  void setDownloadVolume(double v);
  void setTimeLeft(std::int32_t v);
  void setSysopChatted(bool v);
  void setCarrierLost(bool v);
  void setFlagS(bool v);
  void setFlagC(bool v);
  void setStatusBarOn(bool v);
  void setCaptureOn(bool v);
  void setFlagF(bool v);
  void setSysopPaged(bool v);
  void setCallerEmulation(std::string_view v);
  void setLocalMode(bool v);
  void setBaudRate(std::int32_t v);

  // The raw byte of a boolean field, for toggling by the 0 -> 1, else -> 0 rule.
  std::uint8_t& byteAt(std::size_t offset) { return bytes[offset]; }
};

// Where each field of the node configuration lies, and how many characters its string holds.
// The capacity of a string whose room runs up to the next field is that room less its length
// byte (the drop directory's room is larger than any string).
namespace config_offset {
inline constexpr std::size_t kDropFileDir = 174;
inline constexpr std::size_t kCaptureDir = 723;
inline constexpr std::size_t kPortIrq = 845;
inline constexpr std::size_t kPortVectorText = 846;
inline constexpr std::size_t kPortBaseText = 850;
inline constexpr std::size_t kComPort = 857;
inline constexpr std::size_t kStatusForeground = 1546;
inline constexpr std::size_t kStatusBackground = 1547;
inline constexpr std::size_t kPageForeground = 1548;
inline constexpr std::size_t kLocalIgnoreColour = 1553;
inline constexpr std::size_t kMacros = 2313;
inline constexpr std::size_t kMacroStride = 66;
}  // namespace config_offset

namespace config_capacity {
inline constexpr std::size_t kDropFileDir = 255;
inline constexpr std::size_t kCaptureDir = 121;
inline constexpr std::size_t kPortVectorText = 3;
inline constexpr std::size_t kPortBaseText = 6;
inline constexpr std::size_t kMacro = 65;
}  // namespace config_capacity

// Where each field of the drop record lies.
namespace drop_offset {
inline constexpr std::size_t kUserName = 0;
inline constexpr std::size_t kUserSecondLine = 31;
inline constexpr std::size_t kConferenceAccess = 202;
inline constexpr std::size_t kSecurityLevel = 214;
inline constexpr std::size_t kUploadCount = 227;
inline constexpr std::size_t kDownloadCount = 231;
inline constexpr std::size_t kUploadVolume = 235;
inline constexpr std::size_t kDownloadVolume = 243;
inline constexpr std::size_t kTimeLeft = 368;
inline constexpr std::size_t kSysopChatted = 737;
inline constexpr std::size_t kCarrierLost = 740;
inline constexpr std::size_t kFlagS = 754;
inline constexpr std::size_t kFlagC = 755;
inline constexpr std::size_t kStatusBarOn = 756;
inline constexpr std::size_t kCaptureOn = 757;
inline constexpr std::size_t kFlagF = 758;
inline constexpr std::size_t kSysopPaged = 760;
inline constexpr std::size_t kCallerEmulation = 761;
inline constexpr std::size_t kLocalMode = 765;
inline constexpr std::size_t kBaudRate = 1114;
}  // namespace drop_offset

namespace drop_capacity {
inline constexpr std::size_t kUserName = 30;
inline constexpr std::size_t kUserSecondLine = 170;
inline constexpr std::size_t kConferenceAccess = 11;
inline constexpr std::size_t kCallerEmulation = 3;
}  // namespace drop_capacity

}  // namespace kit
