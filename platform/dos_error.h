// DOS and run-time error numbers. 0 is success.
#pragma once

namespace platform {

enum DosError : int {
  kDosOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidDrive = 15,
  kFileExists = 80,       // create-new found the name taken
  kDiskReadError = 100,   // a block read came back short
  kDiskWriteError = 101,  // a block write went short (disk full, device error)
  kFileNotOpen = 103,
};

}  // namespace platform
