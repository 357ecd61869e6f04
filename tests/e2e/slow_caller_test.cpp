// The built door with a caller on a line that takes its bytes at the speed the drop record
// gives: a 1200 bps caller gets the whole screen, the frame's bottom row and the message
// included, before the door hands the line back; and a node on COM3 whose IRQ byte holds a
// stray value serves its caller, since the driver chooses COM3's IRQ itself.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "kit/records.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/door_process.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsFolder;
using testing_support::DoorLaunch;
using testing_support::DoorProcess;
using testing_support::TelnetCaller;
using testing_support::VtermScreen;

// Only a run that never gets there fails; nothing here measures how fast it got there. A
// screen at 1200 bps takes about seven seconds.
constexpr auto kSafety = 90s;

constexpr char kFrameBottom[] =
    " `--[/Q]------------------------------------------[Lumbrack 1.0b Tarnoc '97]--'";

// The door listening on a COM port's raw line, and its caller connected.
class RawCall {
 public:
  RawCall(const BbsFolder& bbs, int comPort, const std::string& lineOptions)
      : door_(Launch(bbs, comPort, lineOptions)) {
    const std::optional<std::uint16_t> port = door_.WaitUntilListening(kSafety);
    if (!port) throw std::runtime_error("the door does not listen: " + door_.Errors());
    caller_.emplace(*port, TelnetCaller::Mode::kRaw);
    caller_->onData = [this](std::string_view data) { screen_.Feed(data); };
  }

  TelnetCaller& caller() { return *caller_; }
  DoorProcess& door() { return door_; }
  const VtermScreen& screen() const { return screen_; }

 private:
  // Port 0: the door listens on any free port and names it.
  static DoorLaunch Launch(const BbsFolder& bbs, int comPort, const std::string& lineOptions) {
    DoorLaunch launch;
    launch.environment = bbs.Environment();
    launch.environment.push_back("PC_COM" + std::to_string(comPort) +
                                 "=tcp-listen:127.0.0.1:0,raw" + lineOptions);
    launch.directory = bbs.BbsPath();
    return launch;
  }

  DoorProcess door_;
  VtermScreen screen_;
  std::optional<TelnetCaller> caller_;
};

void ArrangeRemoteCaller(BbsFolder& bbs, std::int32_t baudRate) {
  bbs.drop.setLocalMode(false);
  bbs.drop.setStatusBarOn(false);
  bbs.drop.setBaudRate(baudRate);
  bbs.drop.setCaptureOn(true);  // the capture file holds every byte meant for the caller
  bbs.drop.setTimeLeft(3600);
}

TEST(SlowCallerTest, A1200BpsCallerGetsTheWholeScreenBeforeTheDoorEnds) {
  BbsFolder bbs;
  ArrangeRemoteCaller(bbs, 1200);
  bbs.Write();
  RawCall call(bbs, 1, ",pace");

  ASSERT_TRUE(call.caller().ReadToEnd(kSafety)) << "the door kept the line open";
  const std::optional<int> exitCode = call.door().Wait(kSafety);
  ASSERT_TRUE(exitCode.has_value()) << "the door hung after its caller's screen";
  EXPECT_EQ(*exitCode, 0) << call.door().Errors();

  const std::string sent = testing_support::ReadWholeFile(bbs.CapturePath()).value_or("");
  ASSERT_GT(sent.size(), 700u) << "more than the bytes of 100 ticks at 1200 bps";
  EXPECT_EQ(call.caller().Received(), sent) << "every byte the door sent reached the caller";
  const VtermScreen& screen = call.screen();
  EXPECT_EQ(screen.RowText(7).substr(0, sizeof kFrameBottom - 1), kFrameBottom) << screen.Text();
  EXPECT_EQ(screen.RowText(5).substr(4, 11), "Bob wrote: ") << screen.Text();
  EXPECT_EQ(screen.RowText(6).substr(4, 5), "Hello") << screen.Text();
  EXPECT_FALSE(bbs.ReadDrop().carrierLost());
}

TEST(SlowCallerTest, AComThreeNodeWithAStrayIrqByteServesItsCaller) {
  BbsFolder bbs;
  ArrangeRemoteCaller(bbs, 38400);
  bbs.config.setComPort(3);
  bbs.config.setPortIrq(200);
  bbs.Write();
  RawCall call(bbs, 3, "");

  ASSERT_TRUE(call.caller().ReadToEnd(kSafety)) << "the door kept the line open";
  const std::optional<int> exitCode = call.door().Wait(kSafety);
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0) << call.door().Errors();
  EXPECT_EQ(call.door().Screen().find("Invalid IRQ"), std::string::npos) << call.door().Screen();
  EXPECT_EQ(call.screen().RowText(6).substr(4, 5), "Hello") << call.screen().Text();
  EXPECT_EQ(call.caller().Received(),
            testing_support::ReadWholeFile(bbs.CapturePath()).value_or(""));
}

}  // namespace
