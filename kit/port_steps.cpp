#include "kit/port_steps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/file_names.h"
#include "kit/helpers.h"
#include "kit/startup.h"
#include "serial/event_timer.h"
#include "serial/status_codes.h"

namespace kit {
namespace {

constexpr std::uint16_t kStartInputRing = 2148;
constexpr std::uint16_t kStartOutputRing = 4096;
constexpr std::uint16_t kReopenRing = 1000;
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kDataBits = 8;
constexpr std::uint8_t kStopBits = 1;
// Closing then restores only the vector and OUT2, keeping DTR, RTS, speed and framing.
constexpr std::uint16_t kCloseKeepsLine = 0x30;
// The caller's input is paced by RTS alone: the door's echo of a paste may be longer than the
// paste (the chat wraps its words), and the ring must not overflow meanwhile. Output is never
// gated on CTS or DSR, which a cable or modem without those lines would hold low for ever.
constexpr std::uint16_t kRtsPacesInput = 0x02;
// RTS drops while this much room is left, for what is already on its way: the UART's FIFO and
// shift register, and what a modem still sends before it sees RTS fall. It rises again once
// the door has taken the ring down to half.
constexpr std::uint16_t kRoomOnTheWay = 64;
constexpr int kHighestComPort = serial::kComPorts;  // COM1 to COM8
constexpr int kHighestIrq = serial::kIrqLines - 1;

// The shut-down drain: as long as the bytes still to go need at the port's speed and framing,
// a quarter more and three seconds (55 ticks) for a caller slow to read, and never less than 100
// ticks (about 5.5 seconds). A caller who stops reading ends it there.
constexpr std::int32_t kLeastDrainTicks = 100;
constexpr std::int32_t kDrainMarginTicks = 55;
constexpr std::int32_t kDrainMarginDivisor = 4;

constexpr char kFailedToOpen[] = "\xFE Failed to open port: ";
constexpr char kInvalidComPort[] = "\xFE Invalid COM port: ";
constexpr char kInvalidIrq[] = "\xFE Invalid IRQ: ";

// One line at the cursor, then the end of the program with exit code 0; whoever started the door
// hears the line, and `detail`.
[[noreturn]] void StopWithLine(Kit& kit, std::string_view line, std::string_view detail) {
  kit.pc.console.WriteLine(line);
  TellWhyItEnds(kit, line, detail);
  kit.pc.process.Exit(0);
  std::abort();  // not reached: Exit never returns, which a virtual call cannot promise
}

// What a failed open's status means, for the sysop.
std::string WhyItDidNotOpen(const Kit& kit) {
  const std::string port = "COM" + NumToText(kit.portIndex + 1);
  switch (kit.openStatus % serial::kReportedClass) {
    case serial::status::kNoUart:
      return "no UART answers at " + port + "'s address";
    case serial::status::kBadPortNumber:
      return port + " is not a port the driver has";
    case serial::status::kNoMemory:
      return "no memory for " + port + "'s rings";
    default:
      return port + ": the driver's status";
  }
}

void OpenOrStop(Kit& kit, std::uint16_t inSize, std::uint16_t outSize) {
  kit.serial.OpenPort(kit.portHandle, kit.portIndex, inSize, outSize);
  kit.openStatus = kit.serial.status;
  if (kit.openStatus != 0) {
    StopWithLine(kit, kFailedToOpen + NumToText(kit.openStatus), WhyItDidNotOpen(kit));
  }
}

void KeepLineUpAtClose(Kit& kit) {
  kit.serial.ClearPortOptions(*kit.portHandle, kCloseKeepsLine);
  kit.serial.SetDTR(*kit.portHandle, true);
  kit.serial.SetRTS(*kit.portHandle, true);
}

// Ticks the drain may take for what the ring and the UART still hold to reach the caller.
std::int32_t DrainTicks(serial::SerialDriver& serial, const serial::PortRecord& port) {
  if (port.baud <= 0) return kLeastDrainTicks;
  const std::int64_t needed =
      serial.TicksToSend(port, std::int64_t{port.outCount} + serial.TransmitterDepth(port));
  const std::int64_t limit = needed + needed / kDrainMarginDivisor + kDrainMarginTicks;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(limit, kLeastDrainTicks, platform::kTicksPerDay));
}

// Waits until the ring is empty and the UART has sent its last bit, so the close cuts nothing
// off; gives up at once when the carrier goes, and after DrainTicks when the bytes do not leave.
void DrainForClose(Kit& kit) {
  serial::SerialDriver& serial = kit.serial;
  serial::PortRecord& port = *kit.portHandle;
  serial::EventTimer timer;
  serial.TimerStart(timer, DrainTicks(serial, port));
  while (serial.CarrierDetect(port) && !serial.TimerExpired(timer)) {
    if (port.outCount == 0 && (serial.ReadLineStatus(port) & serial::lsr::kTransmitterEmpty) != 0) {
      return;
    }
    kit.pc.cpu.Halt();  // the transmitter's next interrupt, or the next tick
  }
}

}  // namespace

void StartCallerPort(Kit& kit) {
  if (kit.drop.localMode()) return;
  kit.portHandle = nullptr;
  // The driver's tables hold COM1 to COM8 and IRQs 0 to 15; anything else is refused here. On
  // COM3 and COM4 the IRQ byte has no effect, so a stray value there does not stop the node: it
  // is given to the driver as 0, keeping the built-in IRQ, which the open replaces anyway.
  const int comPort = kit.config.comPort();
  if (comPort < 1 || comPort > kHighestComPort) {
    StopWithLine(kit, kInvalidComPort + NumToText(comPort),
                 ConfigFileName(kit) + " names COM" + NumToText(comPort) +
                     "; the door drives COM1 to COM" + NumToText(kHighestComPort));
  }
  kit.portIndex = static_cast<std::uint8_t>(comPort - 1);
  std::uint8_t irq = kit.config.portIrq();
  if (irq > kHighestIrq) {
    if (!serial::OpenChoosesAddress(kit.portIndex)) {
      StopWithLine(kit, kInvalidIrq + NumToText(irq),
                   ConfigFileName(kit) + " gives COM" + NumToText(comPort) + " an IRQ above " +
                       NumToText(kHighestIrq));
    }
    irq = 0;
  }
  kit.serial.SetPortAddress(
      kit.portIndex, static_cast<std::uint16_t>(NumberOrZero(kit.config.portBaseText())), irq,
      static_cast<std::uint8_t>(NumberOrZero(kit.config.portVectorText())));
  OpenOrStop(kit, kStartInputRing, kStartOutputRing);
  KeepLineUpAtClose(kit);
  KitOpenPort(kit);
}

void KitOpenPort(Kit& kit) {
  if (kit.drop.localMode()) return;
  if (kit.portHandle != nullptr) kit.serial.ClosePort(kit.portHandle);
  kit.portIndex = static_cast<std::uint8_t>(kit.config.comPort() - 1);
  OpenOrStop(kit, kReopenRing, kReopenRing);
  // A speed the driver refuses leaves the UART's as it was; the status is not looked at.
  kit.serial.SetLineParams(*kit.portHandle, kit.drop.baudRate(), kNoParity, kDataBits, kStopBits);
  KeepLineUpAtClose(kit);
  kit.serial.SetHardwareFlow(*kit.portHandle, true, kReopenRing - kRoomOnTheWay, kReopenRing / 2,
                             kRtsPacesInput);
}

void StopCallerPort(Kit& kit) {
  // No port is open when start-up did not reach its port step.
  if (kit.drop.localMode() || kit.portHandle == nullptr) return;
  DrainForClose(kit);
  kit.serial.ClosePort(kit.portHandle);
}

}  // namespace kit
