// Real values to and from the block's signed 32-bit Q values.
#include "sim/text/q_format.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvalin::sim {

namespace {

constexpr double kInt32Low = -2147483648.0;
constexpr double kInt32High = 2147483647.0;

// x rounded to a whole number, half away from zero, by exact operations
// alone: the fraction magnitude - floor(magnitude) of a double is exact. Not
// std::round, which the 64-bit Windows C runtime computes as floor(x + 0.5),
// so that the largest double below a half rounds to 1 there.
double roundHalfAwayFromZero(double x) {
  const double magnitude = std::fabs(x);
  double whole = std::floor(magnitude);
  if (magnitude - whole >= 0.5) whole += 1.0;
  return std::copysign(whole, x);
}

// ldexp is exact here: a double times a power of two only loses bits when it
// leaves the normal range, and then the rounded result is 0 or beyond the
// int32 range anyway.
double roundedScaled(double x, std::int32_t q) { return roundHalfAwayFromZero(std::ldexp(x, q)); }

// x * 2^e, the same double as std::ldexp(x, e) without its library call,
// which the analysis would pay several times per element and step. While
// 2^e is a normal double its bits are the exponent field alone; the product
// is then the exact value rounded once, as ldexp's result is, so the two
// agree for every x, subnormal and overflowing results included.
double scaledByPowerOfTwo(double x, std::int32_t e) {
  if (e < -1022 || e > 1023) return std::ldexp(x, e);
  return x * std::bit_cast<double>(static_cast<std::uint64_t>(1023 + e) << 52);
}

}  // namespace

std::optional<std::int32_t> realToQ(double x, std::int32_t q) {
  const double rounded = roundedScaled(x, q);
  // Written so that NaN fails the test as well.
  if (!(rounded >= kInt32Low && rounded <= kInt32High)) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

std::int32_t realToQSaturating(double x, std::int32_t q) { return roundSaturating(std::ldexp(x, q)); }

std::int32_t roundSaturating(double scaled) {
  if (std::isnan(scaled)) return 0;
  const double rounded = roundHalfAwayFromZero(scaled);
  if (rounded <= kInt32Low) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= kInt32High) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

double qToReal(std::int32_t v, std::int32_t q) { return scaledByPowerOfTwo(static_cast<double>(v), -q); }
double qToReal(std::int64_t v, std::int32_t q) { return scaledByPowerOfTwo(static_cast<double>(v), -q); }

double lowestReal(std::int32_t q) { return qToReal(std::numeric_limits<std::int32_t>::min(), q); }
double highestReal(std::int32_t q) { return qToReal(std::numeric_limits<std::int32_t>::max(), q); }

}  // namespace korvalin::sim
