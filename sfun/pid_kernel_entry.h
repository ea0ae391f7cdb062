// The entry every vector form of the step shares. Included by each form's
// source inside the region that selects its instruction set, after
// sfun/pid_kernel_vector_loop.h; internal linkage, as that header explains.
#pragma once

#include <cstdint>

#include "sfun/pid_kernel.h"
#include "sfun/pid_step_scalar.h"

namespace korvalin {
namespace {

// Out of line, so that the entry saves no registers for it.
[[gnu::noinline]] void stepComposed(const PidCoefficients &c, std::int32_t q, const PidArrays &a,
                                    std::int32_t count) {
  pidControllerStepComposedRange(c, q, a, count);
}

// pidControllerStep in the form Form: a count of zero or less writes
// nothing, a q outside the vector products' range takes the word-composed
// products element by element, and the order of the limits chooses the limit
// stage once per call. Form::steps<kLimitsOrdered>(c, q, a, count) steps
// elements 0 to count - 1 for count > 0 and kVectorLowestQ <= q <=
// kVectorHighestQ, and is inlined here.
template <typename Form>
[[gnu::always_inline]] inline void enterForm(const PidCoefficients &c, std::int32_t q, const PidArrays &a,
                                             std::int32_t count) {
  if (count <= 0) return;
  if (q < kVectorLowestQ || q > kVectorHighestQ) {
    stepComposed(c, q, a, count);
  } else if (c.lo <= c.hi) {
    Form::template steps<true>(c, q, a, count);
  } else {
    Form::template steps<false>(c, q, a, count);
  }
}

}  // namespace
}  // namespace korvalin
