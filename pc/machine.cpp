#include "pc/machine.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "pc/bios_model.h"
#include "pc/cga_status_port.h"
#include "pc/console_model.h"
#include "pc/cpu_model.h"
#include "pc/display.h"
#include "pc/dos_fault_injection.h"
#include "pc/dos_files.h"
#include "pc/dos_process.h"
#include "pc/fixed_heap.h"
#include "pc/io_bus.h"
#include "pc/key_script.h"
#include "pc/memory_map.h"
#include "pc/screen_text.h"
#include "pc/termination.h"

namespace pc {
namespace {

std::unique_ptr<TickClock> MakeClock(const MachineConfig& config) {
  if (config.manualClockStart) return std::make_unique<ManualClock>(*config.manualClockStart);
  return std::make_unique<RealTickClock>();
}

// A signal's usual exit status.
constexpr int kSignalExitBase = 128;
// The machine itself could not run the program as configured (a bad key script).
constexpr int kMachineErrorExit = 1;

}  // namespace

// The display hardware as the configuration asks for it.
struct ConfiguredVideoState : VideoState {
  explicit ConfiguredVideoState(const MachineConfig& config) {
    adapter = config.adapter;
    rows = config.rows;
  }
};

struct Machine::Devices {
  explicit Devices(MachineConfig machineConfig)
      : config(std::move(machineConfig)),
        clock(MakeClock(config)),
        videoState(config),
        memory(*clock, video),
        bios(videoState, memory),
        console(video, videoState, keyboard, *clock, ConsoleHooks()),
        files(config.drives, config.currentDirectory),
        filesWithFaults(files, config.faults),
        process(config.arguments, config.environment, console),
        heap(config.heapSize),
        platform{bus, cpu, memory, bios, filesWithFaults, process, heap, console} {
    // Only a CGA has the status register whose retrace bits snow avoidance watches.
    if (config.adapter == VideoAdapter::kCga) bus.Map(CgaStatusPort::kPort, 1, cgaStatus);
  }

  ConsoleModel::Hooks ConsoleHooks() {
    ConsoleModel::Hooks hooks;
    hooks.beep = [this] { display->Beep(); };
    hooks.checkSignals = [this] {
      if (const int signal = TakeTerminationSignal()) {
        throw platform::ProgramEnd{kSignalExitBase + signal};
      }
      // A piped key script with a bad line ends the run as a bad one given up front does.
      if (keyScript.Failure()) throw platform::ProgramEnd{kMachineErrorExit};
    };
    hooks.idleWaits = !config.manualClockStart;
    return hooks;
  }

  MachineConfig config;
  std::unique_ptr<TickClock> clock;
  VideoMemory video;
  ConfiguredVideoState videoState;
  KeyboardBuffer keyboard;
  KeyScript keyScript{keyboard};  // PC_KEYS
  MemoryMap memory;
  BiosModel bios;
  IoBus bus;
  CgaStatusPort cgaStatus;
  CpuModel cpu;
  ConsoleModel console;
  DosFiles files;
  FaultInjectingFiles filesWithFaults;  // the program's view of the files: PC_FAULTS in front
  DosProcess process;
  FixedHeap heap;
  platform::Platform platform;
  std::unique_ptr<Display> display = std::make_unique<HeadlessDisplay>();
};

Machine::Machine(MachineConfig config) : devices_(std::make_unique<Devices>(std::move(config))) {}
Machine::~Machine() {
  devices_->display->Stop();
}

platform::Platform& Machine::Platform() {
  return devices_->platform;
}
const MachineConfig& Machine::Config() const {
  return devices_->config;
}
TickClock& Machine::Clock() {
  return *devices_->clock;
}
ManualClock* Machine::Manual() {
  return dynamic_cast<ManualClock*>(devices_->clock.get());
}
KeyboardBuffer& Machine::Keyboard() {
  return devices_->keyboard;
}
VideoMemory& Machine::Video() {
  return devices_->video;
}
VideoState& Machine::VideoHardware() {
  return devices_->videoState;
}

void Machine::AttachDisplay(std::unique_ptr<Display> display) {
  devices_->display = std::move(display);
}

std::string Machine::ScreenText() {
  return pc::ScreenText(devices_->video, devices_->videoState);
}

int Machine::Run(void (*program)(platform::Platform&)) {
  // The screen dump and the terminal's restoration happen on every way out, a crash of the
  // program's own code included.
  struct Finish {
    Machine& machine;
    ~Finish() {
      if (!machine.Config().screenDumpPath.empty()) {
        std::ofstream(machine.Config().screenDumpPath, std::ios::binary) << machine.ScreenText();
      }
      machine.devices_->keyScript.Stop();
      machine.devices_->display->Stop();
      if (auto failure = machine.devices_->keyScript.Failure()) {
        std::fprintf(stderr, "lumbrack: %s\n", failure->c_str());
      }
    }
  } finish{*this};

  if (!Config().keyScriptPath.empty()) {
    if (devices_->keyScript.Open(Config().keyScriptPath)) return kMachineErrorExit;
    devices_->keyScript.Start();
  }

  int exitCode = 0;
  try {
    program(devices_->platform);
  } catch (const platform::ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  return devices_->process.RunExitChain(exitCode);
}

}  // namespace pc
