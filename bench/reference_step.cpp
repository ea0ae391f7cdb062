// The reference step: 64-bit products shifted right by q, sums in 64 bits
// reduced to their low word. Compiled with -fno-tree-vectorize.
#include "bench/reference_step.h"

namespace korvalin::bench {

namespace {

std::int32_t low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Bits q to q + 31 of the exact product: >> of a negative value floors in C++20.
std::int32_t product(std::int32_t gain, std::int32_t term, int q) {
  return low32((static_cast<std::int64_t>(gain) * term) >> q);
}

}  // namespace

void referenceStep(const PidCoefficients &c, int q, const std::int32_t *r, const std::int32_t *fb,
                   std::int32_t *y, std::int32_t *prev, std::int32_t *ui, std::int32_t *ud,
                   std::int32_t count) {
  // A copy, so that no store to y can change a limit: the limit stage is then
  // two conditional moves, not a branch that the data would mispredict.
  const PidCoefficients k = c;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t up = product(k.kp, low32(std::int64_t{r[i]} - fb[i]), q);
    const std::int32_t v = low32(std::int64_t{up} + ui[i] + ud[i]);
    const std::int32_t out = v > k.hi ? k.hi : (v < k.lo ? k.lo : v);
    y[i] = out;
    ui[i] = low32(std::int64_t{ui[i]} + product(k.ksat, low32(std::int64_t{out} - v), q) +
                  product(k.ki, up, q));
    ud[i] = product(k.kd, low32(std::int64_t{up} - prev[i]), q);
    prev[i] = up;
  }
}

}  // namespace korvalin::bench
