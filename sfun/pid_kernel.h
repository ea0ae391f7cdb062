// The controller's per-element recurrence as a pure kernel over plain arrays.
#pragma once

#include <cstdint>

namespace korvalin {

// Gains and limits as Q values of one fraction length.
struct PidCoefficients {
  std::int32_t kp;    // proportional gain
  std::int32_t ki;    // integral gain
  std::int32_t ksat;  // saturation-correction gain
  std::int32_t kd;    // derivative gain
  std::int32_t lo;    // lower output limit
  std::int32_t hi;    // upper output limit; wins when lo > hi
};

// One controller step for elements 0 to count - 1 (nothing when count <= 0).
// For each element: e = r - fb; up = qMul(kp, e); v = up + ui + ud; y = v
// limited to [lo, hi] (strict signed comparisons, hi tested first); then
// ui += qMul(ksat, y - v) + qMul(ki, up); ud = qMul(kd, up - prev); prev = up.
// Every sum and difference wraps modulo 2^32; each qMul rounds toward minus
// infinity at fraction length q. The arrays must not overlap: the block
// declares its inputs not overwritable, and the host gives every work vector
// its own buffer.
void pidControllerStep(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                       const std::int32_t *fb, std::int32_t *y, std::int32_t *prev,
                       std::int32_t *ui, std::int32_t *ud, std::int32_t count);

// The same step built for the baseline instruction set alone, never
// dispatched to a wider one: what pidControllerStep runs on a processor
// without AVX2. For the tests, which compare the two on any processor.
void pidControllerStepBaseline(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                               const std::int32_t *fb, std::int32_t *y, std::int32_t *prev,
                               std::int32_t *ui, std::int32_t *ud, std::int32_t count);

}  // namespace korvalin
