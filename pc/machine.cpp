#include "pc/machine.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "pc/com_ports.h"
#include "pc/dos/dos_fault_injection.h"
#include "pc/dos/dos_files.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/fixed_heap.h"
#include "pc/dos/termination.h"
#include "pc/hardware/bios_model.h"
#include "pc/hardware/cga_status_port.h"
#include "pc/hardware/console_model.h"
#include "pc/hardware/cpu_model.h"
#include "pc/hardware/display.h"
#include "pc/hardware/halt_policy.h"
#include "pc/hardware/interrupt_delivery.h"
#include "pc/hardware/io_bus.h"
#include "pc/hardware/memory_map.h"
#include "pc/hardware/pic_model.h"
#include "pc/hardware/screen_text.h"
#include "pc/hardware_thread.h"
#include "pc/key_script.h"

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
        platform{ports, programCpu, memory, bios, filesWithFaults, process, heap, console} {
    // Only a CGA has the status register whose retrace bits snow avoidance watches.
    if (config.adapter == VideoAdapter::kCga) bus.Map(CgaStatusPort::kPort, 1, cgaStatus);
    bus.Map(PicModel::kMasterCommand, 2, pic);
    bus.Map(PicModel::kSlaveCommand, 2, pic);
    console.SetIdle([this] {
      LetHardwareIn();
      return haltPolicy.MayHalt(comPorts.ReceivedTotal(), HaltPolicy::Clock::now());
    });
    if (auto error = comPorts.Open(config.comPorts, bus, pic, *clock)) startError = *error;
    if (!config.manualClockStart && comPorts.Any()) {
      hardwareThread = std::make_unique<HardwareThread>(comPorts, delivery, *clock,
                                                        [this] { keyboard.Interrupt(); });
      for (std::size_t i = 0; i < ComPorts::kCount; ++i) {
        if (UartModel* uart = comPorts.Uart(i)) {
          uart->OnTimedEvent([thread = hardwareThread.get()](std::chrono::nanoseconds when) {
            thread->TimedEvent(when);
          });
        }
      }
    }
  }

  // The machine's end for the hardware: the thread stops, then every byte the UARTs hold goes
  // to its line and the lines finish.
  void PowerOff() {
    if (hardwareThread) hardwareThread->Stop();
    comPorts.FinishAll();
  }

  // What a halted CPU of a deterministic machine sees when it polls: the lines' news and the
  // interrupts pending now. On a real-clock machine the hardware thread does this.
  void LetHardwareIn() {
    if (config.manualClockStart) comPorts.ServiceAll();
    delivery.DeliverPending();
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
  PicModel pic;
  InterruptDelivery delivery{cpu, pic};
  DeliveringPorts ports{bus, delivery};  // the program's IN and OUT
  DeliveringCpu programCpu{cpu, delivery};
  ComPorts comPorts;
  HaltPolicy haltPolicy;                           // on the main line
  std::string startError;                          // a line that would not open
  std::unique_ptr<HardwareThread> hardwareThread;  // real-clock machines only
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
  devices_->PowerOff();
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

MemoryLine* Machine::ComLine(int index) {
  return devices_->comPorts.Memory(static_cast<std::size_t>(index));
}
UartModel* Machine::Uart(int index) {
  return devices_->comPorts.Uart(static_cast<std::size_t>(index));
}
const std::string& Machine::StartError() const {
  return devices_->startError;
}
std::uint64_t Machine::StrayInterrupts() const {
  return devices_->delivery.StrayCount();
}

void Machine::DeliverInterrupts() {
  devices_->comPorts.ServiceAll();
  devices_->delivery.DeliverPending();
}

void Machine::AdvanceTime(std::chrono::nanoseconds time) {
  ManualClock* clock = Manual();
  if (!clock) return;
  const std::chrono::nanoseconds end = clock->Now() + time;
  // Event by event, so that every interrupt comes at its moment.
  for (;;) {
    DeliverInterrupts();
    const auto next = devices_->comPorts.NextEvent();
    if (!next || *next > end) break;
    clock->AdvanceTime(*next - clock->Now());
  }
  clock->AdvanceTime(end - clock->Now());
  DeliverInterrupts();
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
  if (!devices_->startError.empty()) {
    std::fprintf(stderr, "lumbrack: %s\n", devices_->startError.c_str());
    return 1;
  }
  // The hardware thread runs beside the program and stops on every way out, before the lines
  // finish and before the screen is dumped.
  struct Hardware {
    Devices& devices;
    explicit Hardware(Devices& d) : devices(d) {
      if (devices.hardwareThread) devices.hardwareThread->Start();
    }
    ~Hardware() { devices.PowerOff(); }
  } hardware{*devices_};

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
