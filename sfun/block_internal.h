// What the block's source files share among themselves and with nobody
// else: the work vectors' positions, and the check that runs before they
// are declared. The methods the host calls are declared in sfun/korvalin.h.
#pragma once

#include <cstdint>

#include "host/simstruct.h"

namespace korvalin {

// The work vectors, in the order the block declares them; each takes input
// port 0's width.
inline constexpr std::int32_t kWorkPrevOut = 0;     // "PREV_OUT": the previous proportional term
inline constexpr std::int32_t kWorkIntegral = 1;    // "UI_REG3": the integral state
inline constexpr std::int32_t kWorkDerivative = 2;  // "UD_REG3": the derivative state
inline constexpr std::int32_t kNumWorkVectors = 3;

// Refuses, with the block's error, a model the controller step cannot
// serve: dialog parameters without a real number, or port widths that
// differ or exceed what the step handles. True when the model is servable.
// Runs before the work vectors are declared, the last method before the
// first step in which every width is known.
bool checkModelIsServable(SimStruct *S);

}  // namespace korvalin
