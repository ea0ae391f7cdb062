// Independent models of the Q-format operations, built on wide native integers.
#pragma once

#include <bit>
#include <cstdint>

namespace korvalin::test {

inline std::int64_t exactProduct(std::int32_t a, std::int32_t b) {
  return static_cast<std::int64_t>(a) * static_cast<std::int64_t>(b);
}

// The high word of the product, by a 64-bit arithmetic shift.
inline std::int32_t modelMulHigh(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(exactProduct(a, b) >> 32);
}

inline std::uint32_t modelMulLow(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// floor(P * 2^-q) modulo 2^32 for any q, on 64-bit words: |P| <= 2^62, so a
// right shift by 63 leaves only the sign (0 or -1), and a left shift by 32
// or more leaves nothing in the low word. >> of a negative value floors.
inline std::int32_t modelQMul(std::int32_t a, std::int32_t b, int q) {
  const std::int64_t product = exactProduct(a, b);
  if (q >= 0) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(product >> (q > 63 ? 63 : q)));
  }
  if (q <= -32) {
    return 0;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(product) << -q));
}

// The pair's 64-bit value times 2^n modulo 2^64 for n >= 0, floor(value / 2^-n)
// for n < 0, on one 64-bit word.
inline std::uint64_t modelShift64(std::uint64_t value, int n) {
  if (n >= 64) {
    return 0;
  }
  if (n >= 0) {
    return value << n;
  }
  const int right = -n > 63 ? 63 : -n;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(value) >> right);
}

// toQ from the single's bit fields alone: x = +-M * 2^e with an integer
// mantissa M < 2^24, so s = +-M * 2^(e + q) and its truncation toward zero is
// an integer shift of M. Magnitudes of 2^63 or more, infinities and NaNs give 0.
inline std::int32_t modelToQ(float x, int q) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const bool negative = (bits >> 31) != 0;
  const int biasedExponent = static_cast<int>((bits >> 23) & 0xFFu);
  const std::uint64_t fraction = bits & 0x7FFFFFu;
  if (biasedExponent == 0xFF) {
    return 0;
  }
  const std::uint64_t mantissa = biasedExponent == 0 ? fraction : (fraction | 0x800000u);
  const int exponent = (biasedExponent == 0 ? 1 : biasedExponent) - 150;
  if (mantissa == 0) {
    return 0;
  }
  const long shift = static_cast<long>(exponent) + q;
  std::uint64_t magnitude = 0;
  if (shift >= 0) {
    // M * 2^shift >= 2^63 exactly when the top bit of M lands at 63 or above.
    const int topBit = static_cast<int>(std::bit_width(mantissa)) - 1;
    if (shift + topBit >= 63) {
      return 0;
    }
    magnitude = mantissa << shift;
  } else if (shift > -64) {
    magnitude = mantissa >> -shift;
  }
  const std::uint64_t word = negative ? 0u - magnitude : magnitude;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}

}  // namespace korvalin::test
