// One element of the controller's recurrence at a time: the step of a scalar
// block, the kernel's path for small counts and for what its vectors leave
// over, and, with qMul itself, its path for every other fraction length.
#pragma once

#include <cstdint>

#include "qmath/qmath.h"
#include "sfun/pid_kernel.h"

namespace korvalin {

// The fraction lengths for which qMulScalar equals qMul.
inline constexpr std::int32_t kScalarLowestQ = 0;
inline constexpr std::int32_t kScalarHighestQ = 63;

// qMul for 0 <= q <= 63: the exact product P fits 63 bits, and bits q to
// q + 31 of P are the low word of P >> q (>> is arithmetic on a negative
// value in C++20, so it rounds toward minus infinity and fills in the sign
// above bit 63). C++20 defines the narrowing to the low word as modular.
inline std::int32_t qMulScalar(std::int32_t gain, std::int32_t term, std::int32_t q) {
  const std::int64_t product = std::int64_t{gain} * std::int64_t{term};
  return static_cast<std::int32_t>(product >> q);
}

// The recurrence for element 0, with mul(gain, term) as the product at the
// step's q: the same order of writes (y, ui, ud, prev) as the kernel's, the
// same bits. The arrays must not overlap, as for the kernel.
template <typename Product>
inline void stepOneElement(const PidCoefficients &c, Product mul, const std::int32_t *r, const std::int32_t *fb,
                           std::int32_t *y, std::int32_t *prev, std::int32_t *ui, std::int32_t *ud) {
  const std::int32_t up = mul(c.kp, wrapSub(r[0], fb[0]));
  const std::int32_t integral = ui[0];
  const std::int32_t v = wrapAdd(wrapAdd(up, integral), ud[0]);
  const std::int32_t out = v > c.hi ? c.hi : (v < c.lo ? c.lo : v);
  y[0] = out;
  ui[0] = wrapAdd(integral, wrapAdd(mul(c.ksat, wrapSub(out, v)), mul(c.ki, up)));
  ud[0] = mul(c.kd, wrapSub(up, prev[0]));
  prev[0] = up;
}

// pidControllerStep for element 0 alone, at kScalarLowestQ <= q <=
// kScalarHighestQ, with native 64-bit products.
inline void pidControllerStepScalar(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                                    const std::int32_t *fb, std::int32_t *y, std::int32_t *prev,
                                    std::int32_t *ui, std::int32_t *ud) {
  stepOneElement(c, [q](std::int32_t gain, std::int32_t term) { return qMulScalar(gain, term, q); }, r, fb, y,
                 prev, ui, ud);
}

// pidControllerStepScalar for elements begin to end - 1, one after another.
inline void pidControllerStepScalarRange(const PidCoefficients &c, std::int32_t q, const PidArrays &a,
                                         std::int32_t begin, std::int32_t end) {
  for (std::int32_t i = begin; i < end; ++i) {
    pidControllerStepScalar(c, q, a.r + i, a.fb + i, a.y + i, a.prev + i, a.ui + i, a.ud + i);
  }
}

// The same for any q, with qMul composed of 32-bit word operations.
inline void pidControllerStepComposedRange(const PidCoefficients &c, std::int32_t q, const PidArrays &a,
                                           std::int32_t count) {
  const auto mul = [q](std::int32_t gain, std::int32_t term) { return qMul(gain, term, q); };
  for (std::int32_t i = 0; i < count; ++i) {
    stepOneElement(c, mul, a.r + i, a.fb + i, a.y + i, a.prev + i, a.ui + i, a.ud + i);
  }
}

}  // namespace korvalin
