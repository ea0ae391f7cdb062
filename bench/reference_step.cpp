// The reference step: the independent reference controller over the
// block's arrays. Compiled with -fno-tree-vectorize.
#include "bench/reference_step.h"

#include "fixtures/reference_controller.h"

namespace korvalin::bench {

// Flattened, so that the reference's loop is this function's own, as a
// directly written loop would be.
[[gnu::flatten]] void referenceStep(const PidCoefficients &c, int q, const std::int32_t *r, const std::int32_t *fb,
                   std::int32_t *y, std::int32_t *prev, std::int32_t *ui, std::int32_t *ud,
                   std::int32_t count) {
  const testing::ReferenceController::Gains g{c.kp, c.ki, c.ksat, c.kd, c.lo, c.hi};
  testing::ReferenceController::stepArrays(g, q, r, fb, y, prev, ui, ud, count);
}

}  // namespace korvalin::bench
