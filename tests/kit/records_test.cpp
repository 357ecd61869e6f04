/*
 * Checks the byte layout of the drop record and the node configuration, which other programs'
 * files depend on. Most tests write through a setter and look at the raw bytes at literal offsets,
 * because a setter and getter sharing one wrong offset would still agree with each other. Where
 * neighbouring bytes matter, the record starts from a known nonzero pattern, and a second copy of
 * that pattern supplies the expected values. Each test builds its own records, so their order does
 * not matter.
 */
#include "kit/records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "kit/helpers.h"

namespace {

using kit::DropRecord;
using kit::NodeConfig;

// Every byte different and none zero, so a write to the wrong byte shows.
template <class Record>
Record Patterned() {
  Record record;
  for (std::size_t i = 0; i < Record::kSize; ++i) {
    // The values run from 1 to 251 and then start over: bytes 0 and 251 both hold 1, while
    // neighbours differ.
    record.bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
  }
  return record;
}

// Puts four bytes together, lowest first, without using the record's getters or the host's byte
// order. Each byte is widened before its shift, so a high byte of 0x80 or more does not run into
// the sign bit of an int.
std::uint32_t Longint(const DropRecord& r, std::size_t offset) {
  return std::uint32_t{r.bytes[offset]} | std::uint32_t{r.bytes[offset + 1]} << 8 |
         std::uint32_t{r.bytes[offset + 2]} << 16 | std::uint32_t{r.bytes[offset + 3]} << 24;
}

// -2 is stored in two's complement as FE FF FF FF. 0x01020304 puts 04 at 227 and 01 at 230,
// directly before the download count at 231, so a reversed or misplaced write shows.
TEST(DropRecordTest, NumbersAreLittleEndianAtTheirOffsets) {
  DropRecord r;
  r.setTimeLeft(-2);
  r.setBaudRate(38400);
  r.setUploadCount(0x01020304);
  r.setDownloadCount(7);
  r.setSecurityLevel(200);
  EXPECT_EQ(Longint(r, 368), 0xFFFFFFFEu);
  EXPECT_EQ(Longint(r, 1114), 38400u);
  EXPECT_EQ(r.bytes[227], 0x04);
  EXPECT_EQ(r.bytes[230], 0x01);
  EXPECT_EQ(Longint(r, 231), 7u);
  EXPECT_EQ(r.bytes[214], 200);
  EXPECT_EQ(r.timeLeft(), -2);
  EXPECT_EQ(r.baudRate(), 38400);
}

// The loops start at the highest byte, so each shift moves the more significant ones up. 1536.5 is
// 0x4098020000000000, which puts 0x40 at byte 242. Both values are exact in binary, so comparing
// for equality is sound.
TEST(DropRecordTest, DoublesAreIeeeLittleEndian) {
  DropRecord r;
  r.setUploadVolume(1536.5);
  r.setDownloadVolume(-2.5);
  std::uint64_t up = 0, down = 0;
  for (int i = 7; i >= 0; --i) up = up << 8 | r.bytes[235 + i];
  for (int i = 7; i >= 0; --i) down = down << 8 | r.bytes[243 + i];
  EXPECT_EQ(up, std::bit_cast<std::uint64_t>(1536.5));
  EXPECT_EQ(down, std::bit_cast<std::uint64_t>(-2.5));
  EXPECT_EQ(r.uploadVolume(), 1536.5);
}

// The user name takes a length byte and up to 30 characters, bytes 0 to 30, and the next field
// starts at 31. A shorter text leaves the old bytes behind it, so readers must go by the length.
TEST(DropRecordTest, StringsAreLengthPrefixedAndCutToTheirCapacity) {
  DropRecord r = Patterned<DropRecord>();
  r.setUserName("Bob");
  EXPECT_EQ(r.bytes[0], 3);
  EXPECT_EQ(std::memcmp(&r.bytes[1], "Bob", 3), 0);
  EXPECT_EQ(r.bytes[4], Patterned<DropRecord>().bytes[4]) << "bytes after the text are kept";
  EXPECT_EQ(r.userName(), "Bob");

  r.setUserName(std::string(40, 'x'));
  EXPECT_EQ(r.userName(), std::string(30, 'x'));
  EXPECT_EQ(r.bytes[31], Patterned<DropRecord>().bytes[31]) << "userSecondLine untouched";

  // The emulation has room for 3 characters at 762 to 764. A fourth would land on the local mode
  // flag at 765.
  r.setCallerEmulation("ANSI");
  EXPECT_EQ(r.callerEmulation(), "ANS");
  EXPECT_EQ(r.bytes[761], 3);
  r.setConferenceAccess("abcdef");
  EXPECT_EQ(r.bytes[202], 6);
}

TEST(DropRecordTest, ReadsTheFieldsAtTheirOffsets) {
  DropRecord r;
  // The hex escape ends at 'T', which is not a hex digit, so the array starts with length 5. The
  // copy takes 6 bytes and leaves out the terminating zero.
  const char second[] = "\x05Tower";
  std::memcpy(&r.bytes[31], second, 6);
  r.bytes[765] = 1;
  r.bytes[760] = 1;
  EXPECT_EQ(r.userSecondLine(), "Tower");
  EXPECT_TRUE(r.localMode());
  EXPECT_TRUE(r.sysopPaged());
  EXPECT_FALSE(r.captureOn());
}

// Each boolean lives in one byte: any nonzero value reads true, the setter writes 0 or 1.
TEST(DropRecordTest, BooleansStoredAsTwoReadTrueAndToggleToZeroThenOne) {
  struct Flag {
    std::size_t offset;
    bool (DropRecord::*get)() const;
  };
  const std::vector<Flag> flags = {
      {737, &DropRecord::sysopChatted}, {740, &DropRecord::carrierLost},
      {754, &DropRecord::flagS},        {755, &DropRecord::flagC},
      {756, &DropRecord::statusBarOn},  {757, &DropRecord::captureOn},
      {758, &DropRecord::flagF},        {760, &DropRecord::sysopPaged},
      {765, &DropRecord::localMode},
  };
  for (const Flag& flag : flags) {
    SCOPED_TRACE(flag.offset);
    DropRecord r;
    r.bytes[flag.offset] = 2;
    EXPECT_TRUE((r.*flag.get)());
    // Toggling goes by zero or nonzero: 2 becomes 0, where flipping the lowest bit would give 3
    // and still read true.
    kit::ToggleFlag(r.byteAt(flag.offset));
    EXPECT_EQ(r.bytes[flag.offset], 0);
    EXPECT_FALSE((r.*flag.get)());
    kit::ToggleFlag(r.byteAt(flag.offset));
    EXPECT_EQ(r.bytes[flag.offset], 1);
  }
  DropRecord r;
  r.setCaptureOn(true);
  EXPECT_EQ(r.bytes[757], 1);
  r.setCaptureOn(false);
  EXPECT_EQ(r.bytes[757], 0);
}

// Setting every field touches only the field's own bytes: reserved ones keep their values.
TEST(DropRecordTest, SettingEveryFieldKeepsEveryReservedByte) {
  // A setter added to the record needs a call here and a matching mark() below; without the call
  // its writes go unchecked.
  const DropRecord before = Patterned<DropRecord>();
  DropRecord r = before;
  r.setUserName("N");
  r.setUserSecondLine("S");
  r.setConferenceAccess("C");
  r.setSecurityLevel(1);
  r.setUploadCount(1);
  r.setDownloadCount(1);
  r.setUploadVolume(1);
  r.setDownloadVolume(1);
  r.setTimeLeft(1);
  r.setSysopChatted(true);
  r.setCarrierLost(true);
  r.setFlagS(true);
  r.setFlagC(true);
  r.setStatusBarOn(true);
  r.setCaptureOn(true);
  r.setFlagF(true);
  r.setSysopPaged(true);
  r.setCallerEmulation("A");
  r.setLocalMode(true);
  r.setBaudRate(1);

  // The bytes each setter may write: length byte and text, or the number.
  std::vector<bool> field(DropRecord::kSize, false);
  // The range must lie inside the record, because indexing the vector does not check bounds.
  auto mark = [&](std::size_t offset, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) field[offset + i] = true;
  };
  // One-letter texts write 2 bytes: the length and the letter. The rest of the string's room is
  // checked like a reserved byte, so a setter that cleared it would fail.
  mark(0, 2);
  mark(31, 2);
  mark(202, 2);
  mark(214, 1);
  mark(227, 4);
  mark(231, 4);
  mark(235, 8);
  mark(243, 8);
  mark(368, 4);
  for (std::size_t offset : {737, 740, 754, 755, 756, 757, 758, 760, 765}) mark(offset, 1);
  mark(761, 2);
  mark(1114, 4);
  for (std::size_t i = 0; i < DropRecord::kSize; ++i) {
    if (!field[i]) {
      EXPECT_EQ(r.bytes[i], before.bytes[i]) << "reserved byte " << i;
    }
  }
  // Byte 759 lies between two flags, at 758 and 760, where a write one byte off would hit it.
  EXPECT_EQ(r.bytes[759], before.bytes[759]);
  EXPECT_EQ(r.bytes[1452], before.bytes[1452]);
}

// The port fields adjoin: the IRQ at 845, the vector text from 846, the base text from 850 and the
// COM port at 857. That leaves the base text a length byte and 6 characters.
TEST(NodeConfigTest, FieldsLieAtTheirOffsets) {
  NodeConfig c = Patterned<NodeConfig>();
  c.setDropFileDir("C:\\BBS");
  c.setCaptureDir("D:\\CAP");
  c.setPortIrq(4);
  c.setPortVectorText("$0C");
  c.setPortBaseText("$3F8");
  c.setComPort(2);
  c.setStatusForeground(15);
  c.setStatusBackground(1);
  c.setPageForeground(14);
  c.setLocalIgnoreColour(true);
  EXPECT_EQ(c.bytes[174], 6);
  EXPECT_EQ(c.bytes[175], 'C');
  EXPECT_EQ(c.bytes[723], 6);
  EXPECT_EQ(c.bytes[845], 4);
  EXPECT_EQ(c.bytes[846], 3);
  EXPECT_EQ(c.bytes[847], '$');
  EXPECT_EQ(c.bytes[850], 4);
  EXPECT_EQ(c.bytes[857], 2);
  EXPECT_EQ(c.bytes[1546], 15);
  EXPECT_EQ(c.bytes[1547], 1);
  EXPECT_EQ(c.bytes[1548], 14);
  EXPECT_EQ(c.bytes[1553], 1);
  EXPECT_EQ(c.bytes[858], Patterned<NodeConfig>().bytes[858]) << "reserved after comPort";
  EXPECT_EQ(c.bytes[1549], Patterned<NodeConfig>().bytes[1549]) << "reserved after colours";
  EXPECT_EQ(c.portBaseText(), "$3F8");
  EXPECT_EQ(c.portVectorText(), "$0C");

  // Seven characters are cut to six, filling 851 to 856. The seventh would have replaced the COM
  // port.
  c.setPortBaseText("1234567");
  EXPECT_EQ(c.portBaseText(), "123456");
  EXPECT_EQ(c.bytes[857], 2) << "a long base text never runs into comPort";
}

// Macros count from 1 and take 66 bytes, a length byte and 65 characters. Macro 20 starts at 2313
// + 66 * 19 = 3567 and ends at 3632.
TEST(NodeConfigTest, MacroEntryKLiesAt2313Plus66TimesKMinusOne) {
  NodeConfig c;
  // The macros are all written before any is checked, so one that ran into another's entry would
  // be noticed.
  for (int k = 1; k <= NodeConfig::kMacroCount; ++k) c.setMacro(k, "M" + std::to_string(k));
  for (int k = 1; k <= NodeConfig::kMacroCount; ++k) {
    const std::size_t offset = 2313 + 66 * static_cast<std::size_t>(k - 1);
    const std::string text = "M" + std::to_string(k);
    EXPECT_EQ(c.bytes[offset], text.size()) << k;
    EXPECT_EQ(c.bytes[offset + 1], 'M') << k;
    EXPECT_EQ(c.macro(k), text);
  }
  c.setMacro(20, std::string(70, 'z'));
  EXPECT_EQ(c.macro(20), std::string(65, 'z'));
  EXPECT_EQ(c.bytes[3633], 0) << "the reserved tail after macro 20";
}

// An "open" string is read by its length byte alone, even past the room before the next field.
TEST(NodeConfigTest, OpenStringsReadTheirLengthByteAndThatManyCharacters) {
  NodeConfig c = Patterned<NodeConfig>();
  // The text starts at 724 and has 121 bytes before the IRQ at 845. A length of 130 takes it on to
  // 853, across the IRQ and the vector text.
  c.bytes[723] = 130;
  const std::string dir = c.captureDir();
  // This has to stop the test on failure, since the next line indexes character 122, which is byte
  // 724 + 122 = 846.
  ASSERT_EQ(dir.size(), 130u);
  EXPECT_EQ(static_cast<std::uint8_t>(dir[122]), c.bytes[846]);
}

}  // namespace
