#include "pc/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>

#include "pc/dos/dos_fault_injection.h"
#include "pc/dos/dos_files.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/fixed_heap.h"
#include "pc/dos/noted_files.h"
#include "pc/dos/termination.h"
#include "pc/hardware/bios_model.h"
#include "pc/hardware/cga_status_port.h"
#include "pc/hardware/console_model.h"
#include "pc/hardware/cpu_model.h"
#include "pc/hardware/display.h"
#include "pc/hardware/interrupt_delivery.h"
#include "pc/hardware/io_bus.h"
#include "pc/hardware/memory_map.h"
#include "pc/hardware/pic_model.h"
#include "pc/hardware/screen_text.h"
#include "pc/host/write_all.h"
#include "pc/key_script.h"
#include "pc/manual_scheduler.h"
#include "pc/standard_error.h"
#include "pc/threaded_scheduler.h"

namespace pc {
namespace {

// A signal's usual exit status.
constexpr int kSignalExitBase = 128;
// The machine itself could not run the program as configured (a bad key script, a line that
// would not open).
constexpr int kMachineErrorExit = 1;
// How long a program that was told of a hang-up by the carrier may take to end the call
// itself before the hang-up ends it as the signal would.
constexpr std::chrono::seconds kHangUpGrace{5};

// The final screen, written over the file from its start and cut after it: emptying a file first
// and refilling it would have ext4 flush it to the disk as it is closed.
void DumpScreen(const std::string& path, const std::string& text) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (file < 0) return;
  const std::size_t written = WriteAll(file, text);
  [[maybe_unused]] const int cut = ftruncate(file, static_cast<off_t>(written));
  close(file);
}

}  // namespace

// The display hardware as the configuration asks for it.
struct ConfiguredVideoState : VideoState {
  explicit ConfiguredVideoState(const MachineConfig& config) {
    adapter = config.adapter;
    rows = config.rows;
  }
};

struct Machine::Devices {
  Devices(MachineConfig machineConfig, const ComPorts::LineSupplier& lines)
      : config(std::move(machineConfig)),
        videoState(config),
        scheduler(MakeScheduler()),
        memory(scheduler->Clock()),
        bios(videoState, memory),
        console(memory.Video(), videoState, keyboard, ConsoleHooks()),
        files(config.drives, config.currentDirectory),
        filesWithFaults(files, config.faults),
        notedFiles(filesWithFaults, config.drives, config.currentDirectory),
        process(config.arguments, config.environment, console, &notedFiles),
        heap(config.heapSize),
        platform{scheduler->ProgramPorts(),
                 scheduler->ProgramCpu(),
                 memory,
                 bios,
                 notedFiles,
                 process,
                 heap,
                 console} {
    keyboard.OnKey([this] { scheduler->KeyboardNews(); });
    // Only a CGA has the status register whose retrace bits snow avoidance watches.
    if (config.adapter == VideoAdapter::kCga) bus.Map(CgaStatusPort::kPort, 1, cgaStatus);
    bus.Map(chips::pic::kMasterCommand, chips::pic::kPortsPerChip, pic);
    bus.Map(chips::pic::kSlaveCommand, chips::pic::kPortsPerChip, pic);
    if (auto opened = scheduler->Open(); !opened) {
      started = Unexpected(StartFailure{opened.error().message, kMachineErrorExit});
      return;
    }
    const ComPorts::Wiring wiring{bus,
                                  pic,
                                  *scheduler,
                                  scheduler->Loop(),
                                  [this] { scheduler->LineNews(); },
                                  [] { return TerminationPending(); }};
    if (auto opened = comPorts.Open(config.comPorts, lines, wiring); !opened) {
      const ComPorts::OpenError& error = opened.error();
      started = Unexpected(StartFailure{
          error.message,
          error.stoppedBySignal ? kSignalExitBase + TakeTerminationSignal() : kMachineErrorExit});
    }
  }

  std::unique_ptr<Scheduler> MakeScheduler() {
    if (config.manualClockStart) {
      return std::make_unique<ManualScheduler>(*config.manualClockStart, bus, cpu, comPorts,
                                               delivery);
    }
    return std::make_unique<ThreadedScheduler>(bus, comPorts, delivery, cpu, pic, keyboard);
  }

  ManualScheduler* Manual() { return dynamic_cast<ManualScheduler*>(scheduler.get()); }

  // The hardware runs beside the program only where there is hardware that needs it.
  void PowerOn() {
    if (comPorts.Any()) scheduler->Start();
  }
  // The machine's end for the hardware: the scheduler stops, then every byte the UARTs hold
  // goes to its line and the lines finish.
  void PowerOff() {
    scheduler->Stop();
    comPorts.FinishAll();
  }

  ConsoleModel::Hooks ConsoleHooks() {
    ConsoleModel::Hooks hooks;
    hooks.beep = [this] { display->Beep(); };
    hooks.checkSignals = [this] {
      // The caller's line hung up: the carrier drops where a caller is answered, for the
      // program to see at its next look. Where none is, or when the program has not ended the
      // call some seconds later, the hang-up ends it as the other signals do.
      if (comPorts.TakeHangUp()) scheduler->LineNews();
      if (const auto hungUp = comPorts.HungUpAt();
          hungUp && !hangUpOverdue && scheduler->Now() - *hungUp >= kHangUpGrace) {
        hangUpOverdue = true;
        throw platform::ProgramEnd{kSignalExitBase + SIGHUP};
      }
      if (const int signal = TakeTerminationSignal()) {
        throw platform::ProgramEnd{kSignalExitBase + signal};
      }
      // A piped key script with a bad line ends the run as a bad one given up front does.
      if (keyScript.Failed()) throw platform::ProgramEnd{kMachineErrorExit};
    };
    hooks.halt = [this] { scheduler->Halt(1); };
    return hooks;
  }

  MachineConfig config;
  ConfiguredVideoState videoState;
  KeyboardBuffer keyboard;
  KeyScript keyScript{keyboard, [this] { scheduler->KeyboardNews(); }};  // PC_KEYS
  IoBus bus;
  CgaStatusPort cgaStatus;
  CpuModel cpu;
  PicModel pic;
  InterruptDelivery delivery{cpu, pic};
  // Declared before the COM ports, which it drives, so the ports' lines are gone before the
  // event loop they run on.
  std::unique_ptr<Scheduler> scheduler;
  ComPorts comPorts;
  MemoryMap memory;
  BiosModel bios;
  Result<void, StartFailure> started;  // the host's wake-ups, and every line, were opened
  bool hangUpOverdue = false;          // the program did not end the call after the carrier dropped
  ConsoleModel console;
  DosFiles files;
  FaultInjectingFiles filesWithFaults;  // PC_FAULTS in front of the files
  NotedFiles notedFiles;                // the program's view of the files, its last one noted
  DosProcess process;
  FixedHeap heap;
  platform::Platform platform;
  std::unique_ptr<Display> display = std::make_unique<HeadlessDisplay>();
};

Machine::Machine(MachineConfig config, ComPorts::LineSupplier lines)
    : devices_(std::make_unique<Devices>(std::move(config), lines)) {}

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
  return devices_->scheduler->Clock();
}
ManualClock* Machine::Manual() {
  ManualScheduler* manual = devices_->Manual();
  return manual ? &manual->Manual() : nullptr;
}
KeyboardBuffer& Machine::Keyboard() {
  return devices_->keyboard;
}
VideoMemory& Machine::Video() {
  return devices_->memory.Video();
}
VideoState& Machine::VideoHardware() {
  return devices_->videoState;
}

void Machine::AttachDisplay(std::unique_ptr<Display> display) {
  devices_->display = std::move(display);
}

SerialLine* Machine::ComLine(int index) {
  return devices_->comPorts.Line(static_cast<std::size_t>(index));
}
UartModel* Machine::Uart(int index) {
  return devices_->comPorts.Uart(static_cast<std::size_t>(index));
}
const Result<void, Machine::StartFailure>& Machine::Started() const {
  return devices_->started;
}
std::uint64_t Machine::StrayInterrupts() const {
  return devices_->delivery.StrayCount();
}

void Machine::DeliverInterrupts() {
  if (ManualScheduler* manual = devices_->Manual()) {
    manual->DeliverInterrupts();
    return;
  }
  devices_->comPorts.ServiceAll();
  devices_->delivery.DeliverPending();
}

void Machine::AdvanceTime(std::chrono::nanoseconds time) {
  if (ManualScheduler* manual = devices_->Manual()) manual->AdvanceTime(time);
}

std::string Machine::ScreenText() {
  return pc::ScreenText(devices_->memory.Video(), devices_->videoState);
}

int Machine::Run(const std::function<void(platform::Platform&)>& program) {
  // The screen dump and the terminal's restoration happen on every way out, a crash of the
  // program's own code included.
  struct Finish {
    Machine& machine;
    ~Finish() {
      if (!machine.Config().screenDumpPath.empty()) {
        DumpScreen(machine.Config().screenDumpPath, machine.ScreenText());
      }
      Devices& devices = *machine.devices_;
      devices.keyScript.Stop();
      // Standard error after the screen: on the sysop's terminal the screen would cover it.
      devices.display->Stop();
      for (const std::string& line : devices.process.TakeStandardErrorLines()) {
        TellStandardError(devices.config.comPorts, line);
      }
      if (auto status = devices.keyScript.Status(); !status) {
        TellStandardError(devices.config.comPorts, status.error().message);
      }
    }
  } finish{*this};
  if (const auto& started = devices_->started; !started) {
    TellStandardError(Config().comPorts, started.error().message);
    return started.error().exitCode;
  }
  // The hardware runs beside the program and stops on every way out, before the lines finish
  // and before the screen is dumped.
  struct Hardware {
    Devices& devices;
    explicit Hardware(Devices& d) : devices(d) { devices.PowerOn(); }
    ~Hardware() { devices.PowerOff(); }
  } hardware{*devices_};

  if (!Config().keyScriptPath.empty()) {
    if (!devices_->keyScript.Open(Config().keyScriptPath)) return kMachineErrorExit;
    devices_->keyScript.Start();
  }

  int exitCode = 0;
  try {
    program(devices_->platform);
  } catch (const platform::ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  devices_->scheduler->Settle();
  return devices_->process.RunExitChain(exitCode);
}

}  // namespace pc
