// The controller written again with 64-bit products and no word tricks,
// independent of the module, for the tests and fuzz targets to compare a
// step with.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace korvalin::testing {

struct ReferenceController {
  struct Gains {
    std::int32_t kp, ki, ksat, kd, lo, hi;
  };
  struct State {
    std::int32_t prev = 0, ui = 0, ud = 0;
  };

  static std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
  }

  // The dialog value narrowed to single precision, scaled by 2^q, truncated
  // toward zero to 64 bits (0 beyond them), low 32 bits; q from 1 to 30. A
  // value beyond the single range narrows to an infinity or to FLT_MAX, and
  // either scaled by 2^q lies beyond 2^63, so it gives 0 without narrowing.
  static std::int32_t toQ(double value, int q) {
    if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) return 0;
    const double scaled = static_cast<double>(static_cast<float>(value)) * std::ldexp(1.0, q);
    if (!(std::fabs(scaled) < 9223372036854775808.0)) return 0;
    return wrap(static_cast<std::int64_t>(scaled));
  }
  // Bits q to q + 31 of the exact product, q from 0 to 32.
  static std::int32_t qMul(std::int32_t a, std::int32_t b, int q) {
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    return wrap(product >> q);
  }
  static std::int32_t add(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} + b); }
  static std::int32_t sub(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} - b); }

  // One element's step; returns y and advances the state.
  static std::int32_t step(const Gains &g, int q, std::int32_t r, std::int32_t fb, State &s) {
    const std::int32_t up = qMul(g.kp, sub(r, fb), q);
    const std::int32_t v = add(add(up, s.ui), s.ud);
    const std::int32_t y = v > g.hi ? g.hi : (v < g.lo ? g.lo : v);
    s.ui = add(s.ui, add(qMul(g.ksat, sub(y, v), q), qMul(g.ki, up, q)));
    s.ud = qMul(g.kd, sub(up, s.prev), q);
    s.prev = up;
    return y;
  }
};

}  // namespace korvalin::testing
