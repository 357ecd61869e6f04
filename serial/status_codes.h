// The driver's status word: 0, or class * 10000 + code. Class 1 marks a condition that went
// through the port's error path (ReportError), class 0 one that did not.
#pragma once

#include <cstdint>

namespace serial {

inline constexpr std::uint16_t kReportedClass = 10000;

namespace status {
inline constexpr std::uint16_t kOk = 0;
inline constexpr std::uint16_t kNoMemory = 8;        // the record or a ring is not available
inline constexpr std::uint16_t kNoFreeSlot = 2900;   // no PortTable slot or interrupt slot
inline constexpr std::uint16_t kOverrun = 2901;      // GetChar: overrun bit collected
inline constexpr std::uint16_t kParity = 2902;       // GetChar: parity bit collected
inline constexpr std::uint16_t kFraming = 2903;      // GetChar: framing bit collected
inline constexpr std::uint16_t kBufferFull = 2921;   // a ring was full, or THR busy
inline constexpr std::uint16_t kTooFewBytes = 2922;  // GetChar, PeekChar: not enough waiting
inline constexpr std::uint16_t kTimeout = 2923;      // DrainOutput: the wait timed out
inline constexpr std::uint16_t kAborted = 2926;      // DrainOutput: abortFunc answered true
inline constexpr std::uint16_t kBadRingSize = 8901;  // a ring size outside 10..65521
// A COM index outside 0..7 or an IRQ outside 0..15: refused before any table is touched.
inline constexpr std::uint16_t kBadPortNumber = 8902;
inline constexpr std::uint16_t kNotSupported = 8905;    // an unbound DriverTable slot
inline constexpr std::uint16_t kNoUart = 8906;          // nothing answers at the base address
inline constexpr std::uint16_t kBadThresholds = 18901;  // marks break 10 <= low <= high <= inSize
inline constexpr std::uint16_t kBadBaud = 18903;        // baud outside 110..115200
inline constexpr std::uint16_t kNoFlowFlags = 18904;    // SetHardwareFlow enabled with flags 0
}  // namespace status

// The reported form of a class 0 code.
constexpr std::uint16_t Reported(std::uint16_t code) {
  return static_cast<std::uint16_t>(kReportedClass + code);
}

}  // namespace serial
