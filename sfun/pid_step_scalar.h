// One element of the controller's recurrence with native 64-bit products:
// the step of a scalar block, without the kernel's run-time dispatch and
// loop set-up.
#pragma once

#include <cstdint>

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

// Two's-complement wrap-around through unsigned words.
inline std::int32_t wrapAddScalar(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrapSubScalar(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// pidControllerStep for element 0 alone, at kScalarLowestQ <= q <=
// kScalarHighestQ: the same recurrence, the same order of writes (y, ui, ud,
// prev), the same bits. The arrays must not overlap, as for the kernel.
inline void pidControllerStepScalar(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                                    const std::int32_t *fb, std::int32_t *y, std::int32_t *prev,
                                    std::int32_t *ui, std::int32_t *ud) {
  const std::int32_t up = qMulScalar(c.kp, wrapSubScalar(r[0], fb[0]), q);
  const std::int32_t integral = ui[0];
  const std::int32_t v = wrapAddScalar(wrapAddScalar(up, integral), ud[0]);
  const std::int32_t out = v > c.hi ? c.hi : (v < c.lo ? c.lo : v);
  y[0] = out;
  ui[0] = wrapAddScalar(integral, wrapAddScalar(qMulScalar(c.ksat, wrapSubScalar(out, v), q),
                                                qMulScalar(c.ki, up, q)));
  ud[0] = qMulScalar(c.kd, wrapSubScalar(up, prev[0]), q);
  prev[0] = up;
}

}  // namespace korvalin
