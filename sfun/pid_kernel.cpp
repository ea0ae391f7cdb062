// The controller's per-element recurrence, written so the compiler can
// vectorise it: the elements are independent and qMul uses 32-bit multiplies.
#include "sfun/pid_kernel.h"

#include "qmath/qmath.h"

namespace korvalin {

namespace {

// Two's-complement wrap-around: the sum of unsigned words is defined modulo
// 2^32, and C++20 defines the conversion back to a signed word.
inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

void pidControllerStep(const PidCoefficients &c, std::int32_t q, const std::int32_t *__restrict r,
                       const std::int32_t *__restrict fb, std::int32_t *__restrict y,
                       std::int32_t *__restrict prev, std::int32_t *__restrict ui,
                       std::int32_t *__restrict ud, std::int32_t count) {
  const PidCoefficients k = c;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t up = qMul(k.kp, wrapSub(r[i], fb[i]), q);
    const std::int32_t v = wrapAdd(wrapAdd(up, ui[i]), ud[i]);
    const std::int32_t out = v > k.hi ? k.hi : (v < k.lo ? k.lo : v);
    y[i] = out;
    ui[i] = wrapAdd(ui[i], wrapAdd(qMul(k.ksat, wrapSub(out, v), q), qMul(k.ki, up, q)));
    ud[i] = qMul(k.kd, wrapSub(up, prev[i]), q);
    prev[i] = up;
  }
}

}  // namespace korvalin
