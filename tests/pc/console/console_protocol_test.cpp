// The console socket's messages: taken apart however the bytes arrive, bounded, and refused when
// they are not this protocol.
#include "pc/console/console_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/failure_of.h"

namespace pc::console {
namespace {

using testing_support::FailureOf;

// Feeds `bytes` to the reader `step` bytes at a time and collects every message.
std::vector<Message> ReadAll(MessageReader& reader, const std::string& bytes, std::size_t step,
                             std::string& error) {
  std::vector<Message> messages;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const std::size_t count = std::min(step, bytes.size() - at);
    // There is room for each piece because all complete messages are taken out before the next
    // piece is copied in.
    EXPECT_GE(reader.SpaceSize(), count);
    std::memcpy(reader.Space(), bytes.data() + at, count);
    // The bytes are written straight into the reader's own space; this call tells it how many of
    // them count.
    reader.Received(count);
    Result<std::optional<Message>> next = reader.Next();
    // Next() has three outcomes: a message, an empty optional when more bytes are needed, or a
    // failure. The loop stops at either of the last two, and the check below separates them.
    for (; next && *next; next = reader.Next()) messages.push_back(**next);
    if (!next) {
      error = next.error().message;
      // Nothing more is fed after a failure, but messages taken before it are still returned.
      break;
    }
  }
  return messages;
}

TEST(MessageReaderTest, TakesMessagesApartHoweverTheBytesArrive) {
  std::string stream;
  // The largest payload allowed, so the upper limit itself is shown to be accepted.
  const std::string big(kMaxPayload, 'x');
  AppendMessage(stream, MessageType::kBeep, "");
  AppendMessage(stream, MessageType::kGoodbye, "the door has ended");
  AppendMessage(stream, MessageType::kScreen, big);
  AppendMessage(stream, MessageType::kKeys, std::string("a\x1e", 2));
  // Steps of 1 and 2 bytes split even the three-byte header, while the large ones deliver several
  // messages in one piece.
  for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096},
                                 MessageReader::kCapacity}) {
    SCOPED_TRACE(step);
    MessageReader reader;
    std::string error;
    const std::vector<Message> messages = ReadAll(reader, stream, step, error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].type, MessageType::kBeep);
    EXPECT_EQ(messages[0].payload, "");
    EXPECT_EQ(messages[1].payload, "the door has ended");
    EXPECT_EQ(messages[2].type, MessageType::kScreen);
    EXPECT_EQ(messages[2].payload, big);
    EXPECT_EQ(messages[3].payload, std::string("a\x1e", 2));
  }
}

// Whatever the other side sends, the reader holds at most its capacity: once full of messages
// not yet taken it has no room, and taking one makes room.
TEST(MessageReaderTest, HoldsNoMoreThanItsCapacity) {
  MessageReader reader;
  std::string stream;
  // The stream may run past the capacity, in which case the cut below leaves part of a message at
  // the end of the buffer.
  while (stream.size() < MessageReader::kCapacity) {
    AppendMessage(stream, MessageType::kKeys, "ab");
  }
  const std::size_t taken = std::min(stream.size(), reader.SpaceSize());
  EXPECT_EQ(taken, MessageReader::kCapacity);
  std::memcpy(reader.Space(), stream.data(), taken);
  reader.Received(taken);
  EXPECT_EQ(reader.SpaceSize(), 0u);
  const auto first = reader.Next();
  ASSERT_TRUE(first && *first);
  std::size_t left = 0;
  auto next = reader.Next();
  for (; next && *next; next = reader.Next()) ++left;
  // A message cut off at the end is not a failure; the reader simply waits for the rest.
  EXPECT_EQ(FailureOf(next), std::nullopt);
  EXPECT_GT(reader.SpaceSize(), 0u);
  // The integer division drops such a cut message, and the 1 is the message already taken as
  // `first`.
  EXPECT_EQ(left + 1, MessageReader::kCapacity / (kHeaderSize + 2));
}

TEST(MessageReaderTest, RefusesWhatIsNotThisProtocol) {
  // A header is one type byte and a two-byte length, low byte first. 0x63 is type 99, the G of GET
  // is 71, and the length bytes 01 40 make 0x4001, or 16385, one over the limit. That row has no
  // payload at all, so the header alone is enough for a refusal.
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } rows[] = {
      {"an unknown type", std::string("\x63\x00\x00", 3), "a message of unknown type 99"},
      {"type zero", std::string("\x00\x00\x00", 3), "a message of unknown type 0"},
      {"a payload too long", std::string("\x02\x01\x40", 3),
       "a message of 16385 bytes, more than 16384"},
      {"text for a hello", "GET / HTTP/1.0\r\n", "a message of unknown type 71"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MessageReader reader;
    std::string error;
    const std::vector<Message> messages = ReadAll(reader, row.bytes, row.bytes.size(), error);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(error, row.error);
  }
}

TEST(HelloTest, NamesTheVersionAndTheDoorsScreen) {
  DoorHello sent;
  sent.rows = 43;
  sent.adapter = VideoAdapter::kEga;
  const std::string door = EncodeDoorHello(sent);
  EXPECT_EQ(HelloVersion(door), kProtocolVersion);
  const Result<DoorHello> got = DecodeDoorHello(door);
  ASSERT_EQ(FailureOf(got), std::nullopt);
  EXPECT_EQ(got->rows, 43);
  EXPECT_EQ(got->adapter, VideoAdapter::kEga);
  EXPECT_EQ(HelloVersion(EncodeConsoleHello()), kProtocolVersion);

  // A hello with other leading bytes, or one that stops before the version, yields no version at
  // all.
  EXPECT_FALSE(HelloVersion("HELLO"));
  EXPECT_FALSE(HelloVersion(std::string(kMagic)));
  std::string later(kMagic);
  later += std::string("\x02\x00", 2);
  // A version this side doesn't speak is still read out, because the mismatch text has to name it.
  EXPECT_EQ(HelloVersion(later), 2);
  EXPECT_EQ(VersionMismatch("door", 2),
            "this door speaks console protocol 1; the console speaks 2");

  // Each row changes one value of an otherwise valid hello: magic, version 1 as two bytes, then
  // one byte each for rows and adapter. The row limits are tested just outside, at 0 and 51.
  for (const auto& [rows, adapter, why] :
       {std::tuple{0, 4, "the door's screen has 0 rows"},
        std::tuple{51, 4, "the door's screen has 51 rows"},
        std::tuple{25, 5, "the door's display adapter 5 is not known"}}) {
    std::string bad = std::string(kMagic) + std::string("\x01\x00", 2);
    bad += static_cast<char>(rows);
    bad += static_cast<char>(adapter);
    EXPECT_EQ(FailureOf(DecodeDoorHello(bad)), why);
  }
  // The length must be exact: a single extra byte is refused.
  EXPECT_FALSE(DecodeDoorHello(door + "x"));
}

TEST(ScreenMessageTest, CarriesPageZeroAndTheCursorIntoACopy) {
  VideoMemory door;
  VideoState doorState;
  doorState.rows = 43;
  door.Write(0xB8000, 'A');
  door.Write(0xB8001, 0x1E);
  // Address of the last cell of 43 rows: cell 3439 counted from 0, two bytes a cell, so 6878 bytes
  // into the page.
  const std::uint32_t last = 0xB8000 + (43 * 80 - 1) * 2;
  door.Write(last, 0xFE);
  door.Write(last + 1, 0x4F);
  door.Write(0xB0000, 'M');  // the monochrome page is not on show
  doorState.cursorRow = 42;
  doorState.cursorColumn = 79;
  doorState.cursorStart = 0x20;
  doorState.cursorEnd = 7;
  doorState.windowTop = 2;
  const std::string payload = EncodeScreen(door, doorState);
  // A row is 80 cells of character and attribute, 160 bytes, so 43 rows and the 5 other bytes make
  // 6885.
  EXPECT_EQ(payload.size(), 5u + 43 * 160);

  VideoMemory copy;
  VideoState copyState;
  // The receiver must know the row count beforehand, since ApplyScreen checks the payload's size
  // against it.
  copyState.rows = 43;
  // The generation goes up with each byte written, so the difference counts the writes made by
  // ApplyScreen.
  const std::uint64_t before = copy.Generation();
  ASSERT_EQ(FailureOf(ApplyScreen(payload, copy, copyState)), std::nullopt);
  EXPECT_EQ(copy.Read(0xB8000), 'A');
  EXPECT_EQ(copy.Read(0xB8001), 0x1E);
  EXPECT_EQ(copy.Read(last), 0xFE);
  EXPECT_EQ(copy.Read(last + 1), 0x4F);
  // The copy's monochrome page is still blank, so the M written on the door's side was not carried
  // over.
  EXPECT_EQ(copy.Read(0xB0000), ' ');
  EXPECT_EQ(copyState.cursorRow, 42);
  EXPECT_EQ(copyState.cursorColumn, 79);
  EXPECT_EQ(copyState.cursorStart, 0x20);
  EXPECT_EQ(copyState.windowTop, 2);
  // Only the four bytes that differ were written.
  EXPECT_EQ(copy.Generation() - before, 4u);
  ASSERT_TRUE(ApplyScreen(payload, copy, copyState));
  // Applying the same screen again finds no difference and writes nothing.
  EXPECT_EQ(copy.Generation() - before, 4u);

  // For 25 rows the payload would have to be 4005 bytes, so the 43-row screen is refused.
  VideoState otherRows;  // 25
  EXPECT_EQ(FailureOf(ApplyScreen(payload, copy, otherRows)), "a screen of 6885 bytes for 25 rows");
}

TEST(KeysMessageTest, CarriesPairsAndRefusesBadOnes) {
  // A character of 0 with a scan code is how extended keys such as F1 (0x3B) arrive, so zero bytes
  // must survive the trip, as must 0xFF.
  const std::vector<KeyStroke> keys = {{'a', 0x1E}, {0, 0x3B}, {0xFF, 0xFF}};
  const Result<std::vector<KeyStroke>> got = DecodeKeys(EncodeKeys(keys));
  ASSERT_EQ(FailureOf(got), std::nullopt);
  EXPECT_EQ(*got, keys);
  // Refused are an empty message, an odd length that would leave half a key, and one key more than
  // the limit.
  for (const std::string& bad :
       {std::string(), std::string("abc"), std::string(2 * (kMostKeysPerMessage + 1), 'k')}) {
    EXPECT_EQ(FailureOf(DecodeKeys(bad)),
              "a key message of " + std::to_string(bad.size()) + " bytes")
        << bad.size();
  }
}

}  // namespace
}  // namespace pc::console
