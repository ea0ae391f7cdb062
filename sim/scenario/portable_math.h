// Functions the scenario needs beyond the four operations, written from
// operations that IEEE 754 rounds exactly (+, -, *, /, sqrt) and exact ones
// (frexp, floor, fmod), so that they give the same bits on every platform,
// unlike the C library's, whose last bit may differ between two of them.
// Compiled, as the whole simulator, without fused multiply-adds.
#pragma once

namespace korvalin::sim {

// ln(x) for a finite x > 0 of the normal range, within a few units in the
// last place.
double naturalLog(double x);

// sin(2 pi x) for a finite x >= 0, within a few units in the last place
// of 1: x is reduced to a quarter turn exactly, and the sine of that angle
// summed as its Taylor series.
double sineOfTurns(double x);

}  // namespace korvalin::sim
