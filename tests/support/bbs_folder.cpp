/*
 * Lays out the BBS folder and supplies the settings that point a door or an emulated PC at it. The
 * constructor creates the directory but fills the records only in memory, so changes to config,
 * drop or message reach the disk with the next Write. DropBytes and ReadDrop take the drop file
 * from disk and leave the drop member untouched.
 */
#include "tests/support/bbs_folder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

BbsFolder::BbsFolder(int nodeNumber) : node(nodeNumber) {
  std::filesystem::create_directories(BbsPath());
  config.setDropFileDir("C:\\BBS");
  config.setCaptureDir("C:\\BBS");
  config.setComPort(1);
  config.setStatusForeground(15);
  config.setStatusBackground(1);
  config.setPageForeground(14);
  drop.setUserName("Test Caller");
  drop.setUserSecondLine("Testville");
  drop.setSecurityLevel(10);
  drop.setTimeLeft(600);
  drop.setCallerEmulation("ANS");
  drop.setLocalMode(true);
}

// The public node member is read at each call, so changing it after Write makes the paths name
// other files.
std::string BbsFolder::ConfigPath() const {
  return InBbs("CONFIG." + std::to_string(node));
}
std::string BbsFolder::DropPath() const {
  return InBbs("VQDOOR." + std::to_string(node));
}
std::string BbsFolder::CapturePath() const {
  return InBbs("VQCAP" + std::to_string(node) + ".CAP");
}

void BbsFolder::Write() const {
  WriteWholeFile(ConfigPath(), RecordBytes(config));
  WriteWholeFile(DropPath(), RecordBytes(drop));
  WriteWholeFile(InBbs("kelvo.src"), message);
}

std::string BbsFolder::DropBytes() const {
  auto bytes = ReadWholeFile(DropPath());
  if (!bytes) throw std::runtime_error("no drop file at " + DropPath());
  return *bytes;
}

kit::DropRecord BbsFolder::ReadDrop() const {
  const std::string bytes = DropBytes();
  // The size is checked before the copy, because a longer file would run past the record's fixed
  // bytes.
  if (bytes.size() != kit::DropRecord::kSize) {
    throw std::runtime_error("the drop file is " + std::to_string(bytes.size()) + " bytes");
  }
  kit::DropRecord record;
  std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
  return record;
}

std::vector<std::string> BbsFolder::Environment() const {
  return {"SYSTEM=" + system, "PC_DRIVE_C=" + Drive()};
}

// The script lies in the drive's root, beside the BBS folder. A second call overwrites it, so an
// environment returned earlier then names the new keys.
std::vector<std::string> BbsFolder::Environment(const std::string& sysopKeys) const {
  const std::string script = drive_ / "sysop-keys";
  WriteWholeFile(script, sysopKeys);
  std::vector<std::string> environment = Environment();
  environment.push_back("PC_KEYS=" + script);
  return environment;
}

pc::MachineConfig BbsFolder::Machine(std::vector<std::string> arguments) const {
  pc::MachineConfig machine;
  // The drive is mapped here directly, so the machine's environment carries SYSTEM alone, without
  // PC_DRIVE_C.
  machine.drives['C'] = Drive();
  machine.arguments = std::move(arguments);
  machine.environment = {"SYSTEM=" + system};
  machine.currentDirectory = BbsPath();
  return machine;
}

}  // namespace testing_support
