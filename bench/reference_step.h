// The controller's recurrence in its most direct scalar form, the baseline
// every benchmark figure is compared with.
#pragma once

#include <cstdint>

#include "sfun/pid_kernel.h"

namespace korvalin::bench {

// One step over count elements with native 64-bit products and shifts, one
// element at a time (the reference controller of fixtures/): built without
// vectorisation (see bench/CMakeLists.txt), for every q.
void referenceStep(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count);

}  // namespace korvalin::bench
