#include "kit/port_steps.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/helpers.h"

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
constexpr std::uint16_t kShutdownDrainTicks = 100;
constexpr int kHighestComPort = 8;
constexpr int kHighestIrq = 15;

constexpr char kFailedToOpen[] = "\xFE Failed to open port: ";
constexpr char kInvalidComPort[] = "\xFE Invalid COM port: ";
constexpr char kInvalidIrq[] = "\xFE Invalid IRQ: ";

// One line at the cursor, then the end of the program with exit code 0.
[[noreturn]] void StopWithLine(Kit& kit, std::string_view line) {
  kit.pc.console.WriteLine(line);
  kit.pc.process.Exit(0);
  std::abort();  // not reached: Exit never returns, which a virtual call cannot promise
}

void OpenOrStop(Kit& kit, std::uint16_t inSize, std::uint16_t outSize) {
  kit.serial.OpenPort(kit.portHandle, kit.portIndex, inSize, outSize);
  kit.openStatus = kit.serial.status;
  if (kit.openStatus != 0) StopWithLine(kit, kFailedToOpen + NumToText(kit.openStatus));
}

void KeepLineUpAtClose(Kit& kit) {
  kit.serial.ClearPortOptions(*kit.portHandle, kCloseKeepsLine);
  kit.serial.SetDTR(*kit.portHandle, true);
  kit.serial.SetRTS(*kit.portHandle, true);
}

}  // namespace

void StartCallerPort(Kit& kit) {
  if (kit.drop.localMode()) return;
  kit.portHandle = nullptr;
  // The driver's tables hold COM1 to COM8 and IRQs 0 to 15; anything else is refused here.
  const int comPort = kit.config.comPort();
  if (comPort < 1 || comPort > kHighestComPort) {
    StopWithLine(kit, kInvalidComPort + NumToText(comPort));
  }
  if (kit.config.portIrq() > kHighestIrq) {
    StopWithLine(kit, kInvalidIrq + NumToText(kit.config.portIrq()));
  }
  kit.portIndex = static_cast<std::uint8_t>(comPort - 1);
  kit.serial.SetPortAddress(
      kit.portIndex, static_cast<std::uint16_t>(NumberOrZero(kit.config.portBaseText())),
      kit.config.portIrq(), static_cast<std::uint8_t>(NumberOrZero(kit.config.portVectorText())));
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
}

void StopCallerPort(Kit& kit) {
  // No port is open when start-up did not reach its port step.
  if (kit.drop.localMode() || kit.portHandle == nullptr) return;
  kit.serial.DrainOutput(*kit.portHandle, kShutdownDrainTicks);
  kit.serial.ClosePort(kit.portHandle);
}

}  // namespace kit
