// The BIOS timer tick count: 1193182/65536 ticks a second since local midnight.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pc {

inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;  // 1573040
inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

class TickClock {
 public:
  virtual ~TickClock() = default;
  // 0 .. kTicksPerDay - 1.
  virtual std::uint32_t Ticks() = 0;
  // Host time left until the count next changes (for idle waits).
  virtual std::chrono::nanoseconds UntilNextTick() = 0;
};

// Real time from local midnight.
class RealTickClock final : public TickClock {
 public:
  std::uint32_t Ticks() override;
  std::chrono::nanoseconds UntilNextTick() override;
};

// Moved by hand, for tests.
class ManualClock final : public TickClock {
 public:
  explicit ManualClock(std::uint32_t start = 0) : ticks_(start % kTicksPerDay) {}
  std::uint32_t Ticks() override { return ticks_.load(); }
  std::chrono::nanoseconds UntilNextTick() override { return std::chrono::milliseconds(1); }
  void Set(std::uint32_t ticks) { ticks_ = ticks % kTicksPerDay; }
  // Wraps at midnight like the BIOS count.
  void Advance(std::uint32_t ticks) {
    Set(static_cast<std::uint32_t>((ticks_.load() + std::uint64_t{ticks}) % kTicksPerDay));
  }

 private:
  std::atomic<std::uint32_t> ticks_;
};

}  // namespace pc
