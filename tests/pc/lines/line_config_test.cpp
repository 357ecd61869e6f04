/*
 * Parses descriptions of COM ports and checks the settings they leave behind, first on their own
 * and then as PC_COMn entries of a whole machine's configuration. Tables of texts cover the
 * defaults of each kind of line, the hardware options and the refusals. Refused texts are matched
 * by a part of their message, and the configuration's path is checked to be unchanged. The last
 * tests follow the entries into the machine: which port each one fills, how an error names its
 * entry, and when a port on stdio leaves the console headless.
 */
#include <gtest/gtest.h>

#include "pc/lines/com_port_config.h"
#include "pc/machine_config.h"

namespace pc {
namespace {

// What a text must give. Fields that its kind of line does not use hold the defaults: an empty
// host or path, port 0 and descriptor -1.
struct GoodCase {
  const char* text;
  LineKind kind;
  const char* host;
  std::uint16_t port;
  int fd;
  const char* path;
  TelnetMode telnet;
};

constexpr TelnetMode kOff = TelnetMode::kOff;
constexpr TelnetMode kNegotiate = TelnetMode::kNegotiate;
constexpr TelnetMode kPassive = TelnetMode::kPassive;

TEST(ComPortConfigTest, ReadsEveryKindWithItsDefaults) {
  const GoodCase cases[] = {
      {"none", LineKind::kNone, "", 0, -1, "", kOff},
      {"stdio", LineKind::kStdio, "", 0, -1, "", kOff},
      {"tcp-listen:2323", LineKind::kTcpListen, "127.0.0.1", 2323, -1, "", kNegotiate},
      {"tcp-listen:0.0.0.0:23", LineKind::kTcpListen, "0.0.0.0", 23, -1, "", kNegotiate},
      {"tcp-listen:[::1]:65535", LineKind::kTcpListen, "::1", 65535, -1, "", kNegotiate},
      {"tcp-listen:0", LineKind::kTcpListen, "127.0.0.1", 0, -1, "", kNegotiate},
      {"tcp-listen:2323,raw", LineKind::kTcpListen, "127.0.0.1", 2323, -1, "", kOff},
      {"tcp:bbs.example:23", LineKind::kTcp, "bbs.example", 23, -1, "", kOff},
      {"tcp:10.0.0.1:23,telnet", LineKind::kTcp, "10.0.0.1", 23, -1, "", kNegotiate},
      {"fd:5", LineKind::kFd, "", 0, 5, "", kOff},
      {"fd:0,telnet", LineKind::kFd, "", 0, 0, "", kNegotiate},
      {"tty:/dev/ttyS0", LineKind::kTty, "", 0, -1, "/dev/ttyS0", kOff},
      {"TCP-Listen:23", LineKind::kTcpListen, "127.0.0.1", 23, -1, "", kNegotiate},
      {"fd:3,telnet=passive", LineKind::kFd, "", 0, 3, "", kPassive},
      {"fd:3,TELNET=Passive", LineKind::kFd, "", 0, 3, "", kPassive},
  };
  for (const GoodCase& c : cases) {
    // New for every row, so a value left by an earlier text cannot pass for a default.
    ComPortConfig config;
    const Result<void> parsed = ParseComPort(c.text, config);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(config.kind, c.kind) << c.text;
    EXPECT_EQ(config.host, c.host) << c.text;
    EXPECT_EQ(config.port, c.port) << c.text;
    EXPECT_EQ(config.fd, c.fd) << c.text;
    EXPECT_EQ(config.path, c.path) << c.text;
    EXPECT_EQ(config.telnet, c.telnet) << c.text;
    EXPECT_FALSE(config.pace) << c.text;
    EXPECT_FALSE(config.utf8) << c.text;
    EXPECT_EQ(config.uart, chips::uart::Variant::k16550A) << c.text;
    // Without a base or irq option both stay unset, which is different from being 0.
    EXPECT_FALSE(config.base) << c.text;
    EXPECT_FALSE(config.irq) << c.text;
  }
}

TEST(ComPortConfigTest, ReadsTheHardwareOptions) {
  ComPortConfig config;
  // The base is hexadecimal even without a 0x prefix, the irq is decimal, and the type may be in
  // lower case.
  ASSERT_TRUE(ParseComPort("tcp:h:1,type=8250b,base=2F8,irq=15,pace,utf8", config));
  EXPECT_TRUE(config.utf8);
  EXPECT_EQ(config.uart, chips::uart::Variant::k8250B);
  EXPECT_EQ(config.base, 0x2F8);
  EXPECT_EQ(config.irq, 15);
  EXPECT_TRUE(config.pace);

  const std::pair<const char*, chips::uart::Variant> variants[] = {
      {"16450", chips::uart::Variant::k16450},
      {"16550", chips::uart::Variant::k16550},
      {"16550A", chips::uart::Variant::k16550A},
  };
  // The same configuration is parsed into again and again, so each text must replace the type set
  // by the one before.
  for (const auto& [name, variant] : variants) {
    ASSERT_TRUE(ParseComPort(std::string("stdio,type=") + name, config)) << name;
    EXPECT_EQ(config.uart, variant) << name;
  }
  ASSERT_TRUE(ParseComPort("stdio,base=0x4220,irq=0", config));
  EXPECT_EQ(config.base, 0x4220);
  // An irq of 0 is a value in its own right: an unset one would not equal it.
  EXPECT_EQ(config.irq, 0);
}

TEST(ComPortConfigTest, RefusesBadValuesAndLeavesTheConfigAlone) {
  // Pairs of a text and a part of the message it must give. Several sit just past a limit: port
  // 65536, irq 16 and base FFF9, one above the FFF8 its message names.
  const std::pair<const char*, const char*> cases[] = {
      {"serial:1", "unknown line"},
      {"", "unknown line"},
      {"tcp-listen", "needs [HOST:]PORT"},
      {"tcp-listen:", "needs [HOST:]PORT"},
      {"tcp:127.0.0.1:0", "out of range 1..65535"},
      {"tcp-listen:65536", "out of range"},
      {"tcp-listen:23x", "not a number"},
      {"tcp-listen::23", "host before the port is empty"},
      {"tcp:bbs.example", "not HOST:PORT"},
      {"tcp:bbs.example:", "not a number"},
      {"fd:", "needs a descriptor"},
      {"fd:-1", "not a number"},
      {"fd:x", "not a number"},
      {"tty:", "needs a device path"},
      {"stdio:1", "takes no address"},
      {"stdio,type=16551", "not one of 8250B"},
      {"stdio,base=3G8", "not a hexadecimal number"},
      {"stdio,base=", "not a hexadecimal number"},
      {"stdio,base=FFF9", "beyond FFF8"},
      {"stdio,base=0x000", "is zero"},
      {"stdio,irq=16", "0..15"},
      {"stdio,irq=-1", "0..15"},
      {"stdio,irq=", "0..15"},
      {"stdio,fast", "unknown option \"fast\""},
      {"stdio,", "option is empty"},
      {"stdio,pace=1", "takes no value"},
      {"stdio,utf8=yes", "takes no value"},
      {"tcp-listen:23,telnet,raw", "exclude each other"},
      {"fd:3,telnet=passive,raw", "exclude each other"},
      {"fd:3,telnet=active", "not telnet=passive"},
  };
  for (const auto& [text, reason] : cases) {
    ComPortConfig config;
    // A mark that no text in the table could set, so any write to the path by a failed parse shows
    // up below.
    config.path = "untouched";
    const Result<void> parsed = ParseComPort(text, config);
    ASSERT_FALSE(parsed) << text;
    const std::string& error = parsed.error().message;
    EXPECT_NE(error.find(reason), std::string::npos) << text << " gave: " << error;
    // The message has to stay on one line, even though it may quote the text it refuses.
    EXPECT_EQ(error.find('\n'), std::string::npos) << text;
    EXPECT_EQ(config.path, "untouched") << text;
  }
}

TEST(ComPortConfigTest, MachineConfigReadsEachComPortAndNamesTheBadOne) {
  MachineConfig config;
  ASSERT_TRUE(ReadMachineConfig({"PC_COM1=tcp-listen:2323", "PC_COM8=fd:3,raw"}, false, config));
  // The entries count from 1 and the array from 0, so PC_COM1 is element 0 and PC_COM8 is element
  // 7. The loop below checks that the six between them stay unused.
  EXPECT_EQ(config.comPorts[0].kind, LineKind::kTcpListen);
  EXPECT_EQ(config.comPorts[0].port, 2323);
  EXPECT_EQ(config.comPorts[7].kind, LineKind::kFd);
  EXPECT_EQ(config.comPorts[7].fd, 3);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(config.comPorts[i].kind, LineKind::kNone) << i;

  MachineConfig bad;
  const auto read = ReadMachineConfig({"PC_COM2=tcp-listen:99999"}, false, bad);
  ASSERT_FALSE(read);
  // The message must begin with the whole entry, name and value, so that the user sees which port
  // is wrong.
  EXPECT_EQ(read.error().message.rfind("PC_COM2=tcp-listen:99999: ", 0), 0u)
      << read.error().message;
}

TEST(ComPortConfigTest, OnlyAComPortOnStdioTakesTheTerminalFromTheConsole) {
  // What counts is the kind of line and not the word: a tty whose path ends in stdio leaves the
  // terminal to the console, and capitals make no difference.
  const std::pair<const char*, ConsoleKind> cases[] = {
      {"PC_COM3=stdio,raw", ConsoleKind::kHeadless},
      {"PC_COM3=STDIO", ConsoleKind::kHeadless},
      {"PC_COM3=tty:/dev/stdio", ConsoleKind::kTerminal},
      {"PC_COM3=none", ConsoleKind::kTerminal},
  };
  for (const auto& [variable, console] : cases) {
    MachineConfig config;
    ASSERT_TRUE(ReadMachineConfig({variable}, true, config)) << variable;
    EXPECT_EQ(config.console, console) << variable;
  }
}

}  // namespace
}  // namespace pc
