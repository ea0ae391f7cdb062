// The step's AVX2 form: vectors of 8 elements, one of 4 for what they leave
// over, then single elements.
#include <immintrin.h>

#include <cstdint>

#include "sfun/pid_kernel.h"
#include "sfun/pid_step_scalar.h"

// Every function defined from here to the end of the file is compiled for
// AVX2; the headers above stay baseline, so none of their inline functions
// can be emitted with AVX2 instructions for a caller elsewhere to pick up.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "sfun/pid_kernel_vector_loop.h"
#include "sfun/pid_lanes_avx2.h"

namespace korvalin {

namespace {

template <bool kLimitsOrdered>
void stepAvx2(const PidCoefficients &c, std::int32_t q, const StepArrays &a, std::int32_t count) {
  const std::int32_t single = stepPasses<kLimitsOrdered, Avx2Lanes, Avx2HalfLanes>(c, q, a, 0, count);
  pidControllerStepScalarRange(c, q, a.r, a.fb, a.y, a.prev, a.ui, a.ud, single, count);
}

}  // namespace

void pidControllerStepAvx2(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                           const std::int32_t *fb, std::int32_t *y, std::int32_t *prev, std::int32_t *ui,
                           std::int32_t *ud, std::int32_t count) {
  if (q < kVectorLowestQ || q > kVectorHighestQ) {
    pidControllerStepComposedRange(c, q, r, fb, y, prev, ui, ud, count);
    return;
  }
  if (count <= 0) return;
  const StepArrays a{r, fb, y, prev, ui, ud};
  if (c.lo <= c.hi) {
    stepAvx2<true>(c, q, a, count);
  } else {
    stepAvx2<false>(c, q, a, count);
  }
}

}  // namespace korvalin

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
