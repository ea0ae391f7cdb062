// The counter-based generator and the numbers made from its bits.
#include "sim/scenario/counter_random.h"

#include <cmath>

#include "sim/scenario/portable_math.h"

namespace korvalin::sim {

std::uint64_t mixBits(std::uint64_t x) {
  std::uint64_t z = x + 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::uint64_t randomBits(std::uint64_t seed, RandomStream stream, std::uint64_t step, std::uint64_t element,
                         std::uint64_t draw) {
  std::uint64_t x = mixBits(seed);
  x = mixBits(x ^ static_cast<std::uint64_t>(stream));
  x = mixBits(x ^ step);
  x = mixBits(x ^ element);
  return mixBits(x ^ draw);
}

double symmetricUniform(std::uint64_t bits) {
  // 2n + 1 stays below 2^53, so a double holds it exactly. It is odd, so the result is never 0;
  // the extremes are -1 + 2^-52 and 1 - 2^-52.
  const std::uint64_t n = bits >> 12;
  return static_cast<double>(2 * n + 1) * 0x1p-52 - 1.0;
}

double unitUniform(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1p-53; }

double standardNormal(std::uint64_t seed, RandomStream stream, std::uint64_t step, std::uint64_t element) {
  // A rejected pair is never used again: the next try takes two fresh draws. The method's second
  // normal, from v, is dropped so that each step and element stands alone.
  for (std::uint64_t draw = 0;; draw += 2) {
    const double u = symmetricUniform(randomBits(seed, stream, step, element, draw));
    const double v = symmetricUniform(randomBits(seed, stream, step, element, draw + 1));
    const double s = u * u + v * v;
    // Below 1 the logarithm is negative, which keeps the root real.
    if (s > 0.0 && s < 1.0) return u * std::sqrt(-2.0 * naturalLog(s) / s);
  }
}

}  // namespace korvalin::sim
