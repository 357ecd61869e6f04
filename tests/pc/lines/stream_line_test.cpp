#include "pc/lines/stream_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

#include "pc/lines/line_factory.h"
#include "tests/pc/lines/line_wait.h"

namespace pc {
namespace {

using testing::Bytes;
using testing::LineRig;
using testing::LineView;
using testing::ReadFromPeer;
using testing::WriteToPeer;

// A line over two pipes, as stdin and stdout are when a BBS pipes a door.
class PipeLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(toLine), 0);
    ASSERT_EQ(pipe(fromLine), 0);
    rig.Start(std::make_unique<StreamLine>(
        rig.Loop(), StreamEnds{toLine[0], fromLine[1], false, true}, StreamOptions{}));
  }
  void TearDown() override {
    rig.End();
    for (int fd : {toLine[1], fromLine[0]}) {
      if (fd >= 0) close(fd);
    }
  }

  int toLine[2] = {-1, -1};
  int fromLine[2] = {-1, -1};
  LineRig rig;
};

TEST_F(PipeLineTest, EndOfInputIsTheHangUp) {
  WriteToPeer(toLine[1], Bytes("last"));
  close(toLine[1]);
  toLine[1] = -1;
  LineView view;
  ASSERT_TRUE(rig.WaitFor(view, [](const LineView& v) { return !v.inputs.dcd; }));
  ASSERT_TRUE(rig.WaitFor(view, [](const LineView& v) { return v.received.size() >= 4; }));
  EXPECT_EQ(view.received, Bytes("last"));  // what came before the end is kept
}

TEST_F(PipeLineTest, AReaderThatGoesAwayIsTheHangUpWithoutSigpipe) {
  close(fromLine[0]);
  fromLine[0] = -1;
  const std::vector<std::uint8_t> chunk(256 * 1024, 'x');
  ASSERT_TRUE(rig.SendAll(chunk));  // the write fails with EPIPE, no signal
  LineView view;
  ASSERT_TRUE(rig.WaitFor(view, [](const LineView& v) { return !v.inputs.dcd; }));
  ASSERT_TRUE(rig.SendAll(chunk));
}

// The stdio line in a child whose stdin and stdout are pipes: it gives back what it receives
// in capitals until the caller ends the input, then finishes and exits.
TEST(StdioLineTest, ServesACallerOnStandardInputAndOutput) {
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
    ComPortConfig config;
    if (!ParseComPort("stdio", config)) _exit(2);
    LineRig rig;
    auto line = OpenSerialLine(config, rig.Host());
    if (!line) _exit(3);
    rig.Start(std::move(*line));
    LineView view;
    std::size_t echoed = 0;
    const bool ended = rig.WaitFor(view, [&](const LineView& v) {
      std::vector<std::uint8_t> upper(v.received.begin() + echoed, v.received.end());
      for (std::uint8_t& byte : upper) byte = static_cast<std::uint8_t>(std::toupper(byte));
      if (!upper.empty()) rig.SendAll(upper);
      echoed = v.received.size();
      return !v.inputs.dcd;
    });
    rig.End();
    _exit(ended ? 0 : 4);
  }
  close(toChild[0]);
  close(fromChild[1]);

  WriteToPeer(toChild[1], Bytes("door"));
  EXPECT_EQ(ReadFromPeer(fromChild[0], 4), Bytes("DOOR"));
  WriteToPeer(toChild[1], Bytes("kit"));
  EXPECT_EQ(ReadFromPeer(fromChild[0], 3), Bytes("KIT"));
  close(toChild[1]);  // the caller hangs up
  EXPECT_TRUE(ReadFromPeer(fromChild[0], SIZE_MAX).empty());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(fromChild[0]);
}

}  // namespace
}  // namespace pc
