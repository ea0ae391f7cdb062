// The simulator's random numbers: a counter-based generator of its own, so
// that a seed gives the same numbers on every platform and compiler (native,
// the Windows builds, the sweep's workers) and any one number can be had
// without the ones before it.
//
// Bits: SplitMix64's finaliser (Steele, Lea and Flood) chained over the
// counter's parts,
//   mix(x) = z ^ (z >> 31), after z = x + 0x9E3779B97F4A7C15,
//            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9, z = (z ^ (z >> 27)) * 0x94D049BB133111EB
//   bits(seed, stream, step, element, draw)
//          = mix(mix(mix(mix(mix(seed) ^ stream) ^ step) ^ element) ^ draw),
// every operation on 64-bit unsigned integers, modulo 2^64.
//
// Numbers: a uniform in (-1, 1) is (2n + 1) * 2^-52 - 1 with n the top 52
// bits, exact in double precision and symmetric about 0. A standard normal
// is Marsaglia's polar method on uniforms u, v of draws 2j and 2j + 1
// (j = 0, 1, ... until s = u^2 + v^2 lies in (0, 1)): u * sqrt(-2 ln(s) / s).
// Only operations that IEEE 754 rounds exactly are used (+, -, *, /, sqrt,
// with frexp, which is exact), the natural logarithm of portable_math.h, and the simulator is compiled without fused multiply-adds: the
// same bits everywhere.
#pragma once

#include <cstdint>

namespace korvalin::sim {

// Independent sequences of the same seed.
enum class RandomStream : std::uint64_t { SensorNoise = 1, Sampling = 2 };

std::uint64_t mixBits(std::uint64_t x);
std::uint64_t randomBits(std::uint64_t seed, RandomStream stream, std::uint64_t step, std::uint64_t element,
                         std::uint64_t draw);

// (2n + 1) * 2^-52 - 1 for the top 52 bits n: in (-1, 1), exact.
double symmetricUniform(std::uint64_t bits);
// The top 53 bits times 2^-53: in [0, 1), exact.
double unitUniform(std::uint64_t bits);

// A standard normal number of (seed, stream, step, element).
double standardNormal(std::uint64_t seed, RandomStream stream, std::uint64_t step, std::uint64_t element);

}  // namespace korvalin::sim
