// The kit's capture file, opened on a real temporary file, so a test sees every byte that
// SendRemote gives the caller.
#pragma once

#include <stdexcept>
#include <string>

#include "kit/kit.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class CaptureFile {
 public:
  // Opens the capture file and turns capture on.
  explicit CaptureFile(kit::Kit& kit) : kit_(kit), path_(dir_ / "VQCAP1.CAP") {
    if (kit.pc.files.CreateText(path_, kit.captureFile) != platform::kDosOk) {
      throw std::runtime_error("cannot create the capture file");
    }
    kit.drop.setCaptureOn(true);
  }

  // Everything written so far; what the buffer holds is flushed to the file first.
  std::string Sent() const {
    if (kit_.captureFile.IsOpen()) kit_.pc.files.FlushText(kit_.captureFile);
    return ReadWholeFile(path_).value_or("");
  }

 private:
  kit::Kit& kit_;
  TempDir dir_;
  std::string path_;
};

}  // namespace testing_support
