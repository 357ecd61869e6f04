// The UART chips a PC's serial port may have, and what sets each apart, as data.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chips/uart_8250.h"

namespace chips::uart {

enum class Variant : std::uint8_t { k8250B, k16450, k16550, k16550A };

struct VariantSheet {
  Variant variant;
  std::string_view name;
  bool scratch;              // a scratch register that reads back what was written
  std::size_t fifoDepth;     // bytes in each FIFO; 0: THR and RBR hold one byte each
  std::uint8_t iirFifoBits;  // IIR bits 7-6 with the FIFO on; 0: there is no FCR
  // The received bytes that raise the received-data interrupt, by FCR bits 7-6: every byte
  // without a FIFO.
  std::array<std::size_t, 4> triggerLevels;
};

inline constexpr std::array<VariantSheet, 4> kVariants{{
    {Variant::k8250B, "8250B", false, 0, 0, {1, 1, 1, 1}},
    {Variant::k16450, "16450", true, 0, 0, {1, 1, 1, 1}},  // an 8250A is the same to a program
    {Variant::k16550, "16550", true, 16, iir::kFifoUnusable, {1, 4, 8, 14}},
    {Variant::k16550A, "16550A", true, 16, iir::kFifoUsable, {1, 4, 8, 14}},
}};

constexpr const VariantSheet& SheetOf(Variant variant) {
  return kVariants[static_cast<std::size_t>(variant)];
}
static_assert(std::ranges::all_of(kVariants,
                                  [](const VariantSheet& sheet) {
                                    return &SheetOf(sheet.variant) == &sheet;
                                  }),
              "the table is in the order of Variant");

// The deepest FIFO of the family.
inline constexpr std::size_t kLargestFifo =
    std::ranges::max(kVariants, {}, &VariantSheet::fifoDepth).fifoDepth;

}  // namespace chips::uart
