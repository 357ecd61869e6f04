// The build installed into a prefix of its own, as `cmake --install` or the Debian package lays
// it out: the installed launcher, called through a link as a BBS's PATH has it, runs the
// installed door; every program answers --help and --version; every manual page renders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/launcher_fixture.h"

namespace {

using namespace launcher_testing;
using testing_support::ProgramResult;
using testing_support::RunProgram;

const std::vector<std::string> kPrograms = {"lumbrack", "lumbrack-door", "lumbrack-records",
                                            "lumbrack-console"};

ProgramResult RunWith(const std::string& binary, const std::vector<std::string>& arguments) {
  testing_support::ProgramRun run;
  run.arguments = arguments;
  run.environment = {"PATH=/usr/bin:/bin", "MANWIDTH=80"};
  return RunProgram(binary, run);
}

class InstallTest : public LauncherTest {
 protected:
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<TempDir>();
    installed_ = RunWith(LUMBRACK_CMAKE_COMMAND,
                         {"--install", std::filesystem::path(LUMBRACK_BINARY).parent_path(),
                          "--prefix", prefix_->Path()});
  }
  static void TearDownTestSuite() { prefix_.reset(); }

  void SetUp() override {
    ASSERT_EQ(installed_.exitCode, 0) << installed_.output << installed_.errors;
  }

  static std::string Installed(const std::string& relative) { return *prefix_ / relative; }

  static inline std::unique_ptr<TempDir> prefix_;
  static inline ProgramResult installed_;
};

// The line under NAME: the program, then " - " and its summary, however man spaces it.
bool NamesTheProgram(const std::string& page, const std::string& program) {
  const std::size_t heading = page.find("NAME\n");
  if (heading == std::string::npos) return false;
  std::string line = page.substr(heading + 5, page.find('\n', heading + 5) - heading - 5);
  line.erase(0, line.find_first_not_of(' '));
  if (!line.starts_with(program + " ")) return false;
  line.erase(0, program.size());
  line.erase(0, line.find_first_not_of(' '));
  return line.starts_with("- ");
}

bool IsExecutable(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111);
}

TEST_F(InstallTest, LaysOutTheProgramsTheMessageAndThePages) {
  for (const std::string& program : kPrograms) {
    EXPECT_TRUE(IsExecutable(Installed("bin/" + program))) << program;
    EXPECT_TRUE(testing_support::PathExists(Installed("share/man/man1/" + program + ".1")))
        << program;
  }
  EXPECT_EQ(ReadWholeFile(Installed("share/lumbrack/kelvo.src")),
            ReadWholeFile(std::string(LUMBRACK_SOURCE_DIR) + "/demo/kelvo.src"));
}

TEST_F(InstallTest, LaysOutTheCopyrightAndTheExamples) {
  const std::string doc = Installed("share/doc/lumbrack/");
  EXPECT_TRUE(Holds(ReadWholeFile(doc + "copyright").value_or(""), "\nLicense: Expat\n"));
  EXPECT_TRUE(ReadWholeFile(doc + "changelog")
                  .value_or("")
                  .starts_with("lumbrack (" + std::string(LUMBRACK_VERSION) + ") "));
  for (const std::string example : {"DOOR32.SYS", "DOOR.SYS", "node.conf", "lumbrack.socket",
                                    "lumbrack@.service", "inetd.conf"}) {
    EXPECT_TRUE(testing_support::PathExists(doc + "examples/" + example)) << example;
  }
}

using testing_support::PrintTo;

struct InstalledCall {
  std::string sample;
  CallerAt at;
  int descriptor;
};

std::string CaseNameOf(const InstalledCall& call) {
  return testing_support::CamelName(call.sample);
}

class InstalledLauncherTest : public InstallTest,
                              public testing::WithParamInterface<InstalledCall> {};

// The link lies in a folder of its own, as /usr/local/bin does; the door, its line and the
// bundled message are found from the installed program it leads to.
TEST_P(InstalledLauncherTest, RunsTheDoorThroughALink) {
  const InstalledCall& call = GetParam();
  TempDir links;
  std::filesystem::create_symlink(Installed("bin/lumbrack-door"), links / "lumbrack-door");
  const std::string drop = DropFile(call.sample);
  if (call.at == CallerAt::kDescriptor) HandOnLine2(drop, call.descriptor);
  TcpPair pair;
  Launch launch{{drop}, bbs.Path(), call.at, call.descriptor};
  launch.program = links / "lumbrack-door";
  const Launched run = Run(launch, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.screen, "Welcome aboard!")) << run.errors << run.screen;
  if (call.at != CallerAt::kNowhere) {
    EXPECT_TRUE(Holds(run.caller, "Welcome aboard!")) << run.caller;
  }
  EXPECT_TRUE(PrivateFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InstalledLauncherTest,
    testing::Values(InstalledCall{"door32-telnet/DOOR32.SYS", CallerAt::kDescriptor, 5},
                    InstalledCall{"door32-local/DOOR32.SYS", CallerAt::kNowhere, -1}),
    testing_support::ByCaseName());

// The examples as their comments say to use them: the systemd unit's fixed DOOR32.SYS with
// the caller's connection on descriptor 3, the inetd line's DOOR.SYS with it on all three
// standard descriptors, both with the node's settings and straight from a telnet client; the
// call's line goes to a log of the test's instead of the settings' /var/log/lumbrack.
struct ExampleCall {
  const char* name;
  std::string dropFile;
  CallerAt at;
  int descriptor;
};

class InstalledExampleTest : public InstallTest, public testing::WithParamInterface<ExampleCall> {};

TEST_P(InstalledExampleTest, RunsAsItsCommentsSay) {
  const ExampleCall& call = GetParam();
  const std::string examples = Installed("share/doc/lumbrack/examples/");
  const std::string drop = bbs / call.dropFile;
  WriteWholeFile(drop, ReadWholeFile(examples + call.dropFile).value());
  TcpPair pair;
  Launch launch{
      {"--telnet", "--config", examples + "node.conf", "--log", scratch / "calls.log", drop},
      bbs.Path(),
      call.at,
      call.descriptor};
  launch.program = Installed("bin/lumbrack-door");
  const Launched run = Run(launch, &pair);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Holds(run.caller, "Welcome aboard!")) << run.caller;
  EXPECT_TRUE(Holds(run.screen, "SecLvl:[")) << run.screen;  // the settings' status bar
  const std::string logged = ReadWholeFile(scratch / "calls.log").value_or("");
  EXPECT_TRUE(Holds(CallLine(logged), "caller=\"Guest\"")) << logged;
  EXPECT_TRUE(Holds(CallLine(logged), " end=done ")) << logged;
}

INSTANTIATE_TEST_SUITE_P(Examples, InstalledExampleTest,
                         testing::Values(ExampleCall{"Systemd", "DOOR32.SYS", CallerAt::kDescriptor,
                                                     3},
                                         ExampleCall{"Inetd", "DOOR.SYS", CallerAt::kStdio, -1}),
                         testing_support::ByNameField());

// The door's own --help and --version belong to the emulated PC's front end.
TEST_F(InstallTest, TheToolsAnswerHelpAndVersion) {
  for (const std::string program : {"lumbrack-door", "lumbrack-records", "lumbrack-console"}) {
    const ProgramResult help = RunWith(Installed("bin/" + program), {"--help"});
    EXPECT_EQ(help.exitCode, 0) << program << help.errors;
    EXPECT_TRUE(help.output.starts_with("usage: " + program)) << help.output;
    EXPECT_EQ(help.errors, "");
    const ProgramResult version = RunWith(Installed("bin/" + program), {"--version"});
    EXPECT_EQ(version.exitCode, 0) << program << version.errors;
    EXPECT_EQ(version.output, program + " " + LUMBRACK_VERSION + "\n");
  }
}

TEST_F(InstallTest, EveryManualPageRendersWithoutWarnings) {
  for (const std::string& program : kPrograms) {
    const std::string page = Installed("share/man/man1/" + program + ".1");
    const ProgramResult groff = RunWith("/usr/bin/groff", {"-man", "-ww", "-z", page});
    EXPECT_EQ(groff.exitCode, 0) << program;
    EXPECT_EQ(groff.errors, "") << program;
    // What a sysop sees of the page.
    const ProgramResult man = RunWith("/usr/bin/man", {"-l", page});
    EXPECT_EQ(man.exitCode, 0) << program << man.errors;
    EXPECT_EQ(man.errors, "") << program;
    EXPECT_TRUE(NamesTheProgram(man.output, program)) << man.output;
    EXPECT_TRUE(Holds(man.output, "SEE ALSO")) << man.output;
  }
}

}  // namespace
