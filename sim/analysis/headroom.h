// Headroom: how many bits the largest magnitude of a run leaves below the
// int32 range, and from it the largest fraction length that would have held
// every value the run produced, parameters included. It covers the signals
// of this run only: other inputs, or another fraction length's rounding,
// may need more.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/analysis/run_result.h"
#include "engine/block_spec.h"

namespace korvalin::sim {

// The fraction lengths the block accepts for its signals.
inline constexpr int kLowestAcceptedQ = 1;
inline constexpr int kHighestAcceptedQ = 29;

// The largest n for which value * 2^n lies within the int32 range (63 for 0).
int headroomBits(std::int64_t value);

Headroom headroomOf(const std::vector<ElementResult> &elements, const std::array<ValueRange, kWrapPlaceCount> &placeRanges,
                    const engine::PidParameters &given, std::int32_t q);

}  // namespace korvalin::sim
