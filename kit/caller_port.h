// The caller's side of the input poll: the carrier and the received characters of the kit's
// open port. Not used in local mode.
#pragma once

#include <cstdint>

#include "kit/kit.h"

namespace kit {

bool CallerCarrier(Kit& kit);
bool CallerCharReady(Kit& kit);
std::uint8_t CallerGetChar(Kit& kit);

}  // namespace kit
