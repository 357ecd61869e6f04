/*
 * Only the call that turned interrupts off gets true, so nested pairs leave them off.
 */
#include "pc/hardware/cpu_model.h"

namespace pc {

bool CpuModel::DisableInterrupts() {
  if (off_) return false;
  off_ = true;
  return true;
}

void CpuModel::RestoreInterrupts(bool wasEnabled) {
  if (wasEnabled) off_ = false;
}

}  // namespace pc
