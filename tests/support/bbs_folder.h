// A BBS laid out in a temporary folder as a DOS PC would hold it: the folder is drive C:, the
// BBS lives in C:\BBS with CONFIG.<node>, VQDOOR.<node> and kelvo.src, and the door runs in
// C:\BBS with SYSTEM=C:\BBS.
//
// The records start as a plain local caller (local mode, no status bar, no capture, 600
// seconds, ANSI); a test changes them and then calls Write().
#pragma once

#include <string>
#include <vector>

#include "kit/records.h"
#include "pc/machine_config.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class BbsFolder {
 public:
  explicit BbsFolder(int node = 1);

  // Writes the two records and the message file.
  void Write() const;

  // Host paths.
  const std::string& Drive() const { return drive_.Path(); }
  std::string BbsPath() const { return drive_ / "BBS"; }
  std::string InBbs(const std::string& name) const { return BbsPath() + "/" + name; }
  std::string ConfigPath() const;
  std::string DropPath() const;
  std::string CapturePath() const;

  // The drop file as it is now on disk.
  std::string DropBytes() const;
  kit::DropRecord ReadDrop() const;

  // The environment the door is started with: SYSTEM and PC_DRIVE_C.
  std::vector<std::string> Environment() const;
  // The same, with the sysop's keys (a PC_KEYS script) for the run.
  std::vector<std::string> Environment(const std::string& sysopKeys) const;
  // An emulated PC for the kit: drive C:, SYSTEM, the arguments, the current directory C:\BBS.
  pc::MachineConfig Machine(std::vector<std::string> arguments = {"1"}) const;

  int node;
  kit::NodeConfig config;
  kit::DropRecord drop;
  std::string message = "Bob\r\nHello\r\n";  // kelvo.src
  std::string system = "C:\\BBS";            // the SYSTEM value

 private:
  TempDir drive_;
};

// The record's bytes as a string, for comparing with a file.
template <class Record>
std::string RecordBytes(const Record& record) {
  return std::string(record.bytes.begin(), record.bytes.end());
}

}  // namespace testing_support
