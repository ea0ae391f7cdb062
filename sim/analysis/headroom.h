// Headroom: how many bits the largest magnitude of a run leaves below the
// int32 range, and whether a run holds at its fraction length with a margin.
// A run at one fraction length says nothing exact about another (the inputs
// and parameters round differently there, and a wrapped trajectory is not
// the one a clean run would take), so the advice comes from running the
// scenario again (sim/run/advice.h); the headroom only says where to start.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/analysis/run_result.h"
#include "engine/block_spec.h"

namespace korvalin::sim {

// The fraction lengths the block accepts for its signals.
inline constexpr int kLowestAcceptedQ = 1;
inline constexpr int kHighestAcceptedQ = 29;

// The largest n for which the real value * 2^n lies within the int32 range
// (63 for 0); negative for a value outside it: 2^32 - 1 gives -2, since
// (2^32 - 1) / 2 is still above 2^31 - 1.
int headroomBits(std::int64_t value);

// The headroom of the run's values (every signal of every element and every
// intermediate result); advice is left empty for the check by running.
Headroom headroomOf(const std::vector<ElementResult> &elements, const std::array<ValueRange, kWrapPlaceCount> &placeRanges,
                    const engine::PidParameters &given, std::int32_t q);

// Why a run does not hold with the margin, as a clause that follows "at
// Q20": a parameter that wraps on conversion, a wrap-around (the first), or
// too little headroom (the value that limits it); none when it holds. The
// run must have its headroom.
std::optional<std::string> shortfallOf(const RunResult &result, int marginBits);

// Where a run's headroom is limited: "the sum v, step 12, element 0".
std::string limitingPlaceText(const RunResult &result);

}  // namespace korvalin::sim
