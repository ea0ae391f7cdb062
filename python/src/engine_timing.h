// The engine's own step, timed for the benchmark.
#pragma once

#include <cstdint>

namespace korvalin::python {

// Seconds per step of `steps` steps of one block of `width` elements.
double engineStepSeconds(std::int32_t width, std::int64_t steps);

}  // namespace korvalin::python
