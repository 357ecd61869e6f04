#include "pc/hardware/cpu_model.h"

namespace pc {

bool CpuModel::HeldByCaller() const {
  return holder_.load() == std::this_thread::get_id();
}

bool CpuModel::DisableInterrupts() {
  if (HeldByCaller()) return false;
  flag_.lock();
  holder_.store(std::this_thread::get_id());
  return true;
}

bool CpuModel::TryDisableInterrupts() {
  if (HeldByCaller() || !flag_.try_lock()) return false;
  holder_.store(std::this_thread::get_id());
  return true;
}

void CpuModel::RestoreInterrupts(bool wasEnabled) {
  if (!wasEnabled || !HeldByCaller()) return;
  holder_.store(std::thread::id{});
  flag_.unlock();
}

platform::InterruptVector CpuModel::GetVector(std::uint8_t number) {
  std::lock_guard lock(vectorsMutex_);
  return vectors_[number];
}

void CpuModel::SetVector(std::uint8_t number, platform::InterruptVector vector) {
  std::lock_guard lock(vectorsMutex_);
  vectors_[number] = vector;
}

}  // namespace pc
