// What the door and an attached console program say to each other on the console's socket.
//
// Every message is a header of three bytes, its type and its payload's length (little-endian),
// then the payload, at most kMaxPayload bytes:
//
//   door -> console   kHello    kMagic, version (2 bytes), rows, adapter
//                     kScreen   cursor row, cursor column, cursor start line, cursor end line,
//                               window top (a byte each), then the rows x 80 cells of display
//                               page 0 as (character, attribute)
//                     kBeep     nothing
//                     kGoodbye  why the door ends the connection, as text
//   console -> door   kHello    kMagic, version (2 bytes)
//                     kKeys     1 to kMostKeysPerMessage (character, scan code) pairs
//
// Each side opens with its hello; a side that finds another version says goodbye. The door
// sends a screen whenever it has changed and the last one has gone, so a console always gets
// the latest screen and never a backlog of old ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/base/result.h"
#include "pc/hardware/keyboard_buffer.h"
#include "pc/hardware/video_memory.h"
#include "pc/hardware/video_state.h"

namespace pc::console {

constexpr std::uint16_t kProtocolVersion = 1;
constexpr std::string_view kMagic = "LUMBRACK-CONSOLE";
constexpr std::size_t kHeaderSize = 3;
constexpr std::size_t kMaxPayload = 16384;
constexpr std::size_t kMostKeysPerMessage = 256;
constexpr int kMostRows = 50;

enum class MessageType : std::uint8_t {
  kHello = 1,
  kScreen = 2,
  kBeep = 3,
  kGoodbye = 4,
  kKeys = 5,
};

struct Message {
  MessageType type = MessageType::kHello;
  std::string payload;
};

// Appends the message's bytes to `out`. The payload must not pass kMaxPayload.
void AppendMessage(std::string& out, MessageType type, std::string_view payload);

// Takes the stream apart into messages, holding at most one message's worth of bytes besides
// what it has already handed out.
class MessageReader {
 public:
  static constexpr std::size_t kCapacity = 2 * (kHeaderSize + kMaxPayload);

  // Where the next bytes from the socket go; empty while the buffer is full of messages not yet
  // taken with Next.
  char* Space() { return buffer_.data() + used_; }
  std::size_t SpaceSize() const { return buffer_.size() - used_; }
  void Received(std::size_t count) { used_ += count; }

  // The next whole message, or nothing while it is still incomplete. Fails for a stream that is
  // not this protocol: an unknown type or a payload too long.
  Result<std::optional<Message>> Next();

 private:
  std::vector<char> buffer_ = std::vector<char>(kCapacity);
  std::size_t used_ = 0;   // bytes in the buffer
  std::size_t start_ = 0;  // where the first message not yet taken begins
};

// The hellos. The version is read first, on its own, since another version may say the rest
// differently.
struct DoorHello {
  int rows = 25;
  VideoAdapter adapter = VideoAdapter::kVga;
};
std::string EncodeDoorHello(const DoorHello& hello);
std::string EncodeConsoleHello();
// The version a hello names; nothing for a payload that is no hello of this protocol.
std::optional<std::uint16_t> HelloVersion(std::string_view payload);
// The rest of the door's hello, of this version; fails for values out of range.
Result<DoorHello> DecodeDoorHello(std::string_view payload);
// "this door speaks console protocol 1; the console speaks 2"
std::string VersionMismatch(std::string_view ourSide, std::uint16_t theirs);

// Page 0 and the cursor as they are now.
std::string EncodeScreen(const VideoMemory& memory, const VideoState& state);
// Puts a screen into a console's copy of the door's video memory and state (its rows and adapter
// as the door's hello gave them); only the bytes that differ are written. Fails for a payload
// that does not fit those rows.
Result<void> ApplyScreen(std::string_view payload, VideoMemory& memory, VideoState& state);

std::string EncodeKeys(const std::vector<KeyStroke>& keys);
// Fails for a payload that is not 1 to kMostKeysPerMessage pairs.
Result<std::vector<KeyStroke>> DecodeKeys(std::string_view payload);

}  // namespace pc::console
