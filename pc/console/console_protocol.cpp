#include "pc/console/console_protocol.h"

#include <cstring>

namespace pc::console {
namespace {

constexpr std::size_t kVersionSize = 2;
constexpr std::size_t kScreenHeaderSize = 5;  // cursor row, column, start, end, window top
constexpr std::size_t kCellSize = 2;
constexpr std::uint8_t kLastAdapter = static_cast<std::uint8_t>(VideoAdapter::kVga);

// Goes through an unsigned byte because char may be signed: 0xFF must read as 255, not -1. The
// caller makes sure `at` is inside the payload.
std::uint8_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

void AppendByte(std::string& out, int value) {
  out.push_back(static_cast<char>(static_cast<std::uint8_t>(value)));
}

// A plain range test, which works because the MessageType values run without a gap from 1 to 5; 0
// and 6 are refused. A type added after kKeys must move the upper bound.
bool KnownType(std::uint8_t type) {
  return type >= static_cast<std::uint8_t>(MessageType::kHello) &&
         type <= static_cast<std::uint8_t>(MessageType::kKeys);
}

std::string Hello() {
  std::string payload(kMagic);
  AppendByte(payload, kProtocolVersion & 0xFF);
  AppendByte(payload, kProtocolVersion >> 8);
  return payload;
}

// With 25 rows this is 5 + 25 * 80 * 2 = 4005 bytes, and with the 50 rows allowed at most 8005,
// well inside kMaxPayload.
std::size_t ScreenPayloadSize(int rows) {
  return kScreenHeaderSize + static_cast<std::size_t>(rows) * VideoState::kColumns * kCellSize;
}

}  // namespace

void AppendMessage(std::string& out, MessageType type, std::string_view payload) {
  AppendByte(out, static_cast<std::uint8_t>(type));
  // The length goes low byte first: 4005 is 0x0FA5, sent as A5 then 0F. Two bytes hold it because
  // kMaxPayload is 16384.
  AppendByte(out, static_cast<int>(payload.size() & 0xFF));
  AppendByte(out, static_cast<int>(payload.size() >> 8));
  out.append(payload);
}

Result<std::optional<Message>> MessageReader::Next() {
  const std::size_t available = used_ - start_;
  if (available >= kHeaderSize) {
    const std::string_view header(buffer_.data() + start_, kHeaderSize);
    const std::uint8_t type = Byte(header, 0);
    const std::size_t length = Byte(header, 1) | static_cast<std::size_t>(Byte(header, 2)) << 8;
    if (!KnownType(type)) return Fail("a message of unknown type " + std::to_string(type));
    if (length > kMaxPayload) {
      return Fail("a message of " + std::to_string(length) + " bytes, more than " +
                  std::to_string(kMaxPayload));
    }
    if (available >= kHeaderSize + length) {
      Message message;
      message.type = static_cast<MessageType>(type);
      message.payload.assign(buffer_.data() + start_ + kHeaderSize, length);
      start_ += kHeaderSize + length;
      if (start_ == used_) start_ = used_ = 0;
      return std::optional<Message>(std::move(message));
    }
  }
  // The message is still coming: what there is of it moves to the front, so the rest fits.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, available);
    used_ = available;
    start_ = 0;
  }
  return std::optional<Message>();
}

std::string EncodeDoorHello(const DoorHello& hello) {
  std::string payload = Hello();
  AppendByte(payload, hello.rows);
  AppendByte(payload, static_cast<std::uint8_t>(hello.adapter));
  return payload;
}

std::string EncodeConsoleHello() {
  return Hello();
}

std::optional<std::uint16_t> HelloVersion(std::string_view payload) {
  // A longer payload is accepted, since the door's hello has its rows and adapter after the
  // version. The size test also covers the two version bytes read below.
  if (payload.size() < kMagic.size() + kVersionSize || !payload.starts_with(kMagic)) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(Byte(payload, kMagic.size()) | Byte(payload, kMagic.size() + 1)
                                                                       << 8);
}

Result<DoorHello> DecodeDoorHello(std::string_view payload) {
  const std::size_t at = kMagic.size() + kVersionSize;
  if (payload.size() != at + 2) {
    return Fail("the door's hello has " + std::to_string(payload.size()) + " bytes");
  }
  DoorHello hello;
  hello.rows = Byte(payload, at);
  if (hello.rows < 1 || hello.rows > kMostRows) {
    return Fail("the door's screen has " + std::to_string(hello.rows) + " rows");
  }
  const std::uint8_t adapter = Byte(payload, at + 1);
  if (adapter > kLastAdapter) {
    return Fail("the door's display adapter " + std::to_string(adapter) + " is not known");
  }
  hello.adapter = static_cast<VideoAdapter>(adapter);
  return hello;
}

std::string VersionMismatch(std::string_view ourSide, std::uint16_t theirs) {
  // A name other than "door" counts as the console's side.
  const std::string_view otherSide = ourSide == "door" ? "console" : "door";
  return "this " + std::string(ourSide) + " speaks console protocol " +
         std::to_string(kProtocolVersion) + "; the " + std::string(otherSide) + " speaks " +
         std::to_string(theirs);
}

std::string EncodeScreen(const VideoMemory& memory, const VideoState& state) {
  std::string payload;
  payload.reserve(ScreenPayloadSize(state.rows));
  AppendByte(payload, state.cursorRow.load());
  AppendByte(payload, state.cursorColumn.load());
  AppendByte(payload, state.cursorStart.load());
  AppendByte(payload, state.cursorEnd.load());
  AppendByte(payload, state.windowTop.load());
  // The cells follow the five cursor and window bytes as they lie in memory, character then
  // attribute. For 25 rows the range is 4000 bytes long.
  const std::uint32_t page = state.PageBase();
  const std::uint32_t end = page + static_cast<std::uint32_t>(state.rows) * VideoState::kColumns *
                                       static_cast<std::uint32_t>(kCellSize);
  for (std::uint32_t address = page; address < end; ++address) {
    payload.push_back(static_cast<char>(memory.Read(address)));
  }
  return payload;
}

Result<void> ApplyScreen(std::string_view payload, VideoMemory& memory, VideoState& state) {
  if (payload.size() != ScreenPayloadSize(state.rows)) {
    return Fail("a screen of " + std::to_string(payload.size()) + " bytes for " +
                std::to_string(state.rows) + " rows");
  }
  const std::uint32_t page = state.PageBase();
  for (std::size_t i = kScreenHeaderSize; i < payload.size(); ++i) {
    const std::uint32_t address = page + static_cast<std::uint32_t>(i - kScreenHeaderSize);
    const std::uint8_t value = Byte(payload, i);
    if (memory.Read(address) != value) memory.Write(address, value);
  }
  state.cursorRow = Byte(payload, 0);
  state.cursorColumn = Byte(payload, 1);
  state.cursorStart = Byte(payload, 2);
  state.cursorEnd = Byte(payload, 3);
  state.windowTop = Byte(payload, 4);
  return {};
}

std::string EncodeKeys(const std::vector<KeyStroke>& keys) {
  std::string payload;
  payload.reserve(keys.size() * 2);
  for (const KeyStroke& key : keys) {
    AppendByte(payload, key.character);
    AppendByte(payload, key.scanCode);
  }
  return payload;
}

Result<std::vector<KeyStroke>> DecodeKeys(std::string_view payload) {
  if (payload.empty() || payload.size() % 2 != 0 || payload.size() / 2 > kMostKeysPerMessage) {
    return Fail("a key message of " + std::to_string(payload.size()) + " bytes");
  }
  std::vector<KeyStroke> keys;
  keys.reserve(payload.size() / 2);
  for (std::size_t i = 0; i < payload.size(); i += 2) {
    keys.push_back(KeyStroke{Byte(payload, i), Byte(payload, i + 1)});
  }
  return keys;
}

}  // namespace pc::console
