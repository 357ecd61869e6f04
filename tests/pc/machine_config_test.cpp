/*
 * Hands ReadMachineConfig lists of NAME=value strings and a flag for whether a terminal is there,
 * then checks the configuration or the error that comes back. Each reading fills a fresh
 * MachineConfig, so no setting carries over from one case to the next.
 */
#include "pc/machine_config.h"

#include <gtest/gtest.h>

#include "tests/support/failure_of.h"

namespace pc {
namespace {

using testing_support::FailureOf;

TEST(MachineConfigTest, DefaultsFollowTheTerminal) {
  MachineConfig interactive;
  EXPECT_TRUE(ReadMachineConfig({}, true, interactive));
  EXPECT_EQ(interactive.adapter, VideoAdapter::kVga);
  EXPECT_EQ(interactive.rows, 25);
  EXPECT_EQ(interactive.console, ConsoleKind::kTerminal);

  MachineConfig piped;
  EXPECT_TRUE(ReadMachineConfig({}, false, piped));
  EXPECT_EQ(piped.console, ConsoleKind::kHeadless);

  // The flag still says there is a terminal, but COM1 takes standard input and output, so the
  // default console falls back to headless.
  MachineConfig stdioLine;
  EXPECT_TRUE(ReadMachineConfig({"PC_COM1=stdio"}, true, stdioLine));
  EXPECT_EQ(stdioLine.console, ConsoleKind::kHeadless);
}

TEST(MachineConfigTest, ReadsEveryVariable) {
  MachineConfig config;
  // OTHER=1 is a name the reader does not know; it must be passed over, not refused.
  EXPECT_TRUE(ReadMachineConfig({"PC_VIDEO=EGA", "PC_ROWS=43", "PC_CONSOLE=headless",
                                 "PC_SCREEN_DUMP=/tmp/s.txt", "PC_DRIVE_C=/srv/bbs", "OTHER=1"},
                                true, config));
  EXPECT_EQ(config.adapter, VideoAdapter::kEga);
  EXPECT_EQ(config.rows, 43);
  EXPECT_EQ(config.console, ConsoleKind::kHeadless);
  EXPECT_EQ(config.screenDumpPath, "/tmp/s.txt");
  EXPECT_EQ(config.drives.at('C'), "/srv/bbs");
}

// The socket console keeps the path as given, any letter case in the word before it, and works
// beside a COM port on standard input and output, since it does not use the terminal.
TEST(MachineConfigTest, ReadsASocketConsole) {
  const struct {
    const char* value;
    // For "/a:b" only the first colon separates; later ones belong to the path.
    const char* path;
  } rows[] = {{"PC_CONSOLE=socket:/run/Lumbrack/node1.sock", "/run/Lumbrack/node1.sock"},
              {"PC_CONSOLE=SOCKET:relative/Sysop", "relative/Sysop"},
              {"PC_CONSOLE=socket:/a:b", "/a:b"}};
  for (const auto& row : rows) {
    MachineConfig config;
    EXPECT_TRUE(ReadMachineConfig({"PC_COM1=stdio", row.value}, true, config)) << row.value;
    EXPECT_EQ(config.console, ConsoleKind::kSocket) << row.value;
    EXPECT_EQ(config.consoleSocketPath, row.path);
  }
  MachineConfig noPath;
  EXPECT_EQ(FailureOf(ReadMachineConfig({"PC_CONSOLE=socket:"}, true, noPath)),
            "PC_CONSOLE=socket: names no path for the socket");
  MachineConfig unknown;
  EXPECT_EQ(FailureOf(ReadMachineConfig({"PC_CONSOLE=tv"}, true, unknown)),
            "PC_CONSOLE=tv is not one of terminal, headless, socket:PATH");
}

TEST(MachineConfigTest, RefusesBadValuesWithAReason) {
  // It can be the pair that fails: 43 rows pass with EGA in ReadsEveryVariable but not with cga
  // here. Likewise a stdio port is refused only beside a console that asks for the terminal by
  // name.
  const std::vector<std::string> bad[] = {
      {"PC_VIDEO=hercules"},
      {"PC_ROWS=30"},
      {"PC_VIDEO=cga", "PC_ROWS=43"},
      {"PC_ROWS=50", "PC_VIDEO=ega"},
      {"PC_CONSOLE=tv"},
      {"PC_DRIVE_D="},
      {"PC_COM2=stdio", "PC_CONSOLE=terminal"},
  };
  for (const auto& environment : bad) {
    MachineConfig config;
    const auto read = ReadMachineConfig(environment, true, config);
    // ASSERT leaves the test here, so error() is not read from a reading that succeeded.
    ASSERT_FALSE(read) << environment.front();
    EXPECT_FALSE(read.error().message.empty());
  }
}

}  // namespace
}  // namespace pc
