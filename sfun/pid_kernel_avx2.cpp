// The step's AVX2 form: vectors of 8 elements, and what they leave over in
// one vector of 8 whose loads and stores cover those elements alone.
#include <immintrin.h>

#include <cstdint>

#include "sfun/pid_kernel.h"
#include "sfun/pid_kernel_short.h"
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
#include "sfun/pid_kernel_entry.h"
#include "sfun/pid_lanes_avx2.h"

namespace korvalin {

namespace {

struct Avx2Form {
  template <bool kLimitsOrdered>
  [[gnu::always_inline]] static void steps(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count) {
    if (count <= 2 * Avx2Lanes::kLanes) {
      stepOneOrTwoVectors<Avx2Lanes, kLimitsOrdered>(c, q, a, count);
    } else {
      stepVectorsWithRest<Avx2Lanes, kLimitsOrdered>(c, q, a, count);
    }
  }
};

}  // namespace

static_assert(kShortAvx2Most <= 2 * Avx2Lanes::kLanes, "the short entry runs one or two vectors");

void pidControllerStepAvx2(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count) {
  enterForm<Avx2Form>(c, q, a, count);
}

void pidControllerStepAvx2Short(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count) {
  if (c.lo <= c.hi) {
    stepOneOrTwoVectors<Avx2Lanes, true>(c, q, a, count);
  } else {
    stepOneOrTwoVectors<Avx2Lanes, false>(c, q, a, count);
  }
}

}  // namespace korvalin

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
