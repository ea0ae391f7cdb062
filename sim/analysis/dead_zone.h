// The integrator's dead zone: Ki ⊗ up rounds toward minus infinity, so for
// a small error the integral increment is 0 on one side of e = 0 and -1 LSB
// on the other (the floor of a small negative product). Outside the zone the
// increment grows with |e|. On the side where it is 0 the integrator rests,
// and the loop can settle with any error inside that side of the zone; on
// the side where it is -1 the integrator drifts one LSB per step.
// Measured on the exact operations of the step at the run's gains and
// fraction length, with no output limit in effect (y = v: the correction
// term is 0).
#pragma once

#include <cstdint>
#include <optional>

#include "sim/analysis/run_result.h"

namespace korvalin::sim {

// None when Kp or Ki is 0: then the integral does not follow the error.
std::optional<DeadZone> deadZoneOf(std::int32_t kp, std::int32_t ki, std::int32_t q);

// The integral increment Ki ⊗ (Kp ⊗ e) for an error e, as the block forms
// it with y = v; none when Kp ⊗ e leaves the int32 range.
std::optional<std::int64_t> integralIncrementOf(std::int32_t kp, std::int32_t ki, std::int32_t q, std::int64_t e);

}  // namespace korvalin::sim
