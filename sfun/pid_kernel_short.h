// The AVX2 form's entry for short counts, which the step's choice of form
// calls once it has checked what that entry would check again.
#pragma once

#include <cstdint>

#include "sfun/pid_kernel.h"

namespace korvalin {

// The fraction lengths the vector products serve: bits q to q + 31 of a
// 64-bit lane, reached by logical shifts of 0 to 32.
inline constexpr std::int32_t kVectorLowestQ = 0;
inline constexpr std::int32_t kVectorHighestQ = 32;

// The counts the short entry takes: more than one element (one runs
// scalar), fewer than one AVX-512 vector (which takes 16 where it runs).
inline constexpr std::int32_t kShortAvx2Fewest = 2;
inline constexpr std::int32_t kShortAvx2Most = 15;

// pidControllerStepAvx2 for kShortAvx2Fewest <= count <= kShortAvx2Most and
// kVectorLowestQ <= q <= kVectorHighestQ alone, without checking either.
void pidControllerStepAvx2Short(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count);

}  // namespace korvalin
