// The reference step: the independent reference controller over the
// block's arrays. Compiled with -fno-tree-vectorize.
#include "bench/reference_step.h"

#include "fixtures/reference_controller.h"

namespace korvalin::bench {

// Flattened, so that the reference's loop is this function's own, as a
// directly written loop would be.
[[gnu::flatten]] void referenceStep(const PidCoefficients &c, std::int32_t q, const PidArrays &a,
                                    std::int32_t count) {
  const testing::ReferenceController::Gains g{c.kp, c.ki, c.ksat, c.kd, c.lo, c.hi};
  testing::ReferenceController::stepArrays(g, q, a.r, a.fb, a.y, a.prev, a.ui, a.ud, count);
}

}  // namespace korvalin::bench
