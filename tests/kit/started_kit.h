// A kit started by its own start-up on a BBS folder (drive C:, node 1), with the caller on the
// local console unless a test says otherwise, and the sysop's keyboard at hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/input_poll.h"
#include "kit/startup.h"
#include "kit/sysop_keys.h"
#include "kit/time.h"
#include "tests/kit/halt_log.h"
#include "tests/kit/passing_time.h"
#include "tests/support/bbs_folder.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/program_end.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class StartedKit : public testing::Test {
 protected:
  StartedKit() {
    bbs.drop.setUserName("Ada Quill");
    bbs.drop.setUserSecondLine("Harbour Town");
    bbs.drop.setTimeLeft(3600);
    bbs.drop.setStatusBarOn(true);
    bbs.drop.setCaptureOn(true);  // the capture file shows every byte meant for the caller
    bbs.config.setCaptureDir("C:\\BBS");
    bbs.config.setStatusForeground(15);
    bbs.config.setStatusBackground(1);
    bbs.config.setMacro(1, "@X0FHello from the sysop!");
    bbs.config.setMacro(11, "Ctrl macro");
  }

  // Writes the BBS as the test left it and runs the kit's initialisation on a fresh machine.
  void Start(pc::MachineConfig extra = {}) {
    bbs.Write();
    pc::MachineConfig config = bbs.Machine();
    config.rows = extra.rows;
    config.comPorts = extra.comPorts;
    m = std::make_unique<KitOnMachine>(config);
    ASSERT_EQ(ExitCodeOf([&] { kit::KitInitialise(m->kit); }), std::nullopt);
  }

  // The same, with a kit whose every look at the clock lets a tick pass (see PassingTime).
  void StartWithPassingTime(pc::MachineConfig extra = {}) {
    StartOnChangedPlatform(extra, [&](platform::Platform& pc) {
      time = std::make_unique<PassingTime>(pc.memory, m->clock(), m->machine.Keyboard());
      return platform::Platform{pc.ports, pc.cpu,     *time,   pc.bios,
                                pc.files, pc.process, pc.heap, pc.console};
    });
  }

  // The same, with every halt the kit asks for noted in `halts`.
  void StartWithHaltLog() {
    StartOnChangedPlatform({}, [&](platform::Platform& pc) {
      halts = std::make_unique<HaltLog>(pc.cpu);
      return platform::Platform{pc.ports, *halts,     pc.memory, pc.bios,
                                pc.files, pc.process, pc.heap,   pc.console};
    });
  }

  kit::Kit& Kit() { return changedKit ? *changedKit : m->kit; }
  void Key(char character) {
    m->machine.Keyboard().Push({static_cast<std::uint8_t>(character), 0});
  }
  void Extended(std::uint8_t scanCode) { m->machine.Keyboard().Push({0, scanCode}); }
  void Keys(const std::string& text) {
    for (const char c : text) Key(c);
  }
  std::uint8_t Poll() { return kit::PollInput(Kit()); }
  // Polls once, expecting the door to end: the exit code, or none when the poll returned.
  std::optional<int> PollToTheEnd() {
    return ExitCodeOf([&] { kit::PollInput(Kit()); });
  }
  // With passing time: polls until every scheduled key has come and been read; returns the
  // last poll's character.
  std::uint8_t PollUntilTyped() {
    std::uint8_t last = 0;
    while (time->Pending() || m->machine.Keyboard().Ready()) last = Poll();
    return last;
  }
  void Advance(std::uint32_t ticks) { m->clock().Advance(ticks); }
  // What the caller was sent so far (the capture file, flushed and read while it is open).
  std::string Sent() {
    kit::Kit& kit = Kit();
    if (kit.captureFile.IsOpen()) kit.pc.files.FlushText(kit.captureFile);
    return ReadWholeFile(bbs.CapturePath()).value_or("");
  }
  // A status-bar field's characters.
  std::string Cells(int row, int column, int width) {
    std::string text;
    for (int i = 0; i < width; ++i) text += static_cast<char>(m->CharAt(row, column + i));
    return text;
  }
  std::string TimeField() { return Cells(1, 43, 17); }
  std::string FlagsField() { return Cells(1, 61, 14); }

  BbsFolder bbs;
  std::unique_ptr<KitOnMachine> m;
  std::unique_ptr<PassingTime> time;
  std::unique_ptr<HaltLog> halts;

 private:
  // A kit on the machine's platform with a part of it replaced.
  void StartOnChangedPlatform(
      const pc::MachineConfig& extra,
      const std::function<platform::Platform(platform::Platform&)>& change) {
    bbs.Write();
    pc::MachineConfig config = bbs.Machine();
    config.comPorts = extra.comPorts;
    m = std::make_unique<KitOnMachine>(config);
    changedPlatform = std::make_unique<platform::Platform>(change(m->pc()));
    changedKit = std::make_unique<kit::Kit>(*changedPlatform, m->video, m->serial);
    ASSERT_EQ(ExitCodeOf([&] { kit::KitInitialise(*changedKit); }), std::nullopt);
  }

  std::unique_ptr<platform::Platform> changedPlatform;
  std::unique_ptr<kit::Kit> changedKit;
};

}  // namespace testing_support
