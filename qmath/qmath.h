// Q-format arithmetic on signed 32-bit words: conversion of reals and the multiply.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace korvalin {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "toQ and narrowToSingle rely on IEEE single and double precision");

// A 64-bit two's-complement value held as two 32-bit words.
struct WordPair {
  std::uint32_t high;  // bits 32 to 63
  std::uint32_t low;   // bits 0 to 31
};

namespace qmath_internal {

// 2^q for q = 1 to 30, entry q - 1. Every entry is exact in double, and a
// single times any of them is exact too (24 + 30 bits fit in 53).
inline constexpr double qScaleFactors[30] = {
    0x1p1,  0x1p2,  0x1p3,  0x1p4,  0x1p5,  0x1p6,  0x1p7,  0x1p8,  0x1p9,  0x1p10,
    0x1p11, 0x1p12, 0x1p13, 0x1p14, 0x1p15, 0x1p16, 0x1p17, 0x1p18, 0x1p19, 0x1p20,
    0x1p21, 0x1p22, 0x1p23, 0x1p24, 0x1p25, 0x1p26, 0x1p27, 0x1p28, 0x1p29, 0x1p30,
};

consteval bool scaleFactorsArePowersOfTwo() {
  double power = 1.0;
  for (const double factor : qScaleFactors) {
    power *= 2.0;
    if (factor != power) {
      return false;
    }
  }
  return true;
}
static_assert(scaleFactorsArePowersOfTwo(), "qScaleFactors[q - 1] must be exactly 2^q");

// The word read as signed, shifted right by count (0 to 31) with the sign
// copied in. C++20 defines both steps: the conversion is modular and >> of a
// negative value is arithmetic.
constexpr std::uint32_t arithmeticShiftRight(std::uint32_t word, int count) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(word) >> count);
}

// All ones when the word's top bit is set, else all zeros.
constexpr std::uint32_t signFill(std::uint32_t word) { return 0u - (word >> 31); }

}  // namespace qmath_internal

// narrowToSingle: the nearest single-precision value to x, ties to even.
// A double at or beyond the midpoint between FLT_MAX and 2^128 (2^128 - 2^103)
// becomes an infinity of its sign; that case is decided here because a
// conversion of a value beyond the float range would be undefined. NaN gives
// NaN. Everything else is the ordinary conversion, which rounds to nearest.
constexpr float narrowToSingle(double x) {
  constexpr double overflowMidpoint = 0x1p128 - 0x1p103;
  if (x != x) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  if (x >= overflowMidpoint) {
    return std::numeric_limits<float>::infinity();
  }
  if (x <= -overflowMidpoint) {
    return -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(x);
}

// toQ: x as a Q value of fraction length q, truncated toward zero, wrapped modulo 2^32.
// s = x * 2^q is formed exactly in double (a single has 24 significant bits),
// then truncated toward zero to a signed 64-bit integer (-0.6 gives 0, not
// -1). A scaled value of magnitude 2^63 or more, an infinity or a NaN stands
// for -2^63. The result is the low 32 bits of that integer read as signed, so
// it wraps modulo 2^32 (2.0 at q = 30 gives -2^31) and -2^63 becomes 0.
// Every q follows this rule: q = 1 to 30 scales from a table, the hot path of
// the controller; other q scale with ldexp, also exact. q < -160 gives 0
// (|x * 2^q| < 1 for every single) and q > 300 gives 0 (any nonzero single
// times 2^q is beyond 2^63), so q = 0 truncates x, q = 31 wraps and q = -999
// gives 0. A double argument must be narrowed first (narrowToSingle).
inline std::int32_t toQ(float x, int q) {
  if (q < -160 || q > 300) {
    return 0;
  }
  const double wide = static_cast<double>(x);
  const double scaled =
      (q >= 1 && q <= 30) ? wide * qmath_internal::qScaleFactors[q - 1] : std::ldexp(wide, q);
  // Written so that a NaN fails the test too; nothing out of range is converted.
  if (!(scaled > -0x1p63 && scaled < 0x1p63)) {
    return 0;
  }
  const auto whole = static_cast<std::int64_t>(scaled);  // truncates toward zero
  // The low word of the two's-complement integer; C++20 conversions are modular.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

// wrapAdd, wrapSub: the sum and the difference modulo 2^32, read as signed
// words (two's-complement wrap-around). Formed on unsigned words, whose
// arithmetic wraps by definition, so no signed overflow can occur; C++20
// defines the conversion back to a signed word as modular.
constexpr std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// mulLow32: the low word of the product a * b, that is a * b modulo 2^32.
// Unsigned words, since these bits are the same whether a and b are read as
// signed or unsigned, and unsigned multiplication wraps by definition.
constexpr std::uint32_t mulLow32(std::uint32_t a, std::uint32_t b) { return a * b; }

// mulHigh32: the high word of the exact signed 64-bit product,
// floor(a * b / 2^32), for every a and b; it never overflows. Built from
// 16-bit halves with 32-bit multiplies only:
// a * b = ah*bh * 2^32 + (ah*bl + al*bh) * 2^16 + al*bl, with ah, bh the signed
// upper halves and al, bl the unsigned lower halves. Each partial product fits
// in 32 bits; the sums are formed on unsigned words so that no intermediate
// can overflow as signed, and only the final word is read as signed.
constexpr std::int32_t mulHigh32(std::int32_t a, std::int32_t b) {
  // >> of a negative value is arithmetic in C++20: ah = floor(a / 2^16).
  const std::int32_t ah = a >> 16;
  const std::int32_t al = a & 0xFFFF;
  const std::int32_t bh = b >> 16;
  const std::int32_t bl = b & 0xFFFF;

  const std::uint32_t t0 = static_cast<std::uint32_t>(al) * static_cast<std::uint32_t>(bl);
  const std::int32_t t1 = ah * bl;  // |t1| < 2^31
  const std::int32_t t2 = al * bh;  // |t2| < 2^31
  const std::int32_t t3 = ah * bh;  // |t3| <= 2^30

  // m = t2 + floor(t0 / 2^16) stays below 2^31 in magnitude, so it reads back as signed.
  const std::uint32_t m = static_cast<std::uint32_t>(t2) + (t0 >> 16);
  // The carry out of the two low halves: their sum is at most 0x1FFFE.
  const std::uint32_t carry = ((static_cast<std::uint32_t>(t1) & 0xFFFFu) + (m & 0xFFFFu)) >> 16;
  const std::uint32_t high = static_cast<std::uint32_t>(t3) + static_cast<std::uint32_t>(t1 >> 16) +
                             static_cast<std::uint32_t>(static_cast<std::int32_t>(m) >> 16) + carry;
  return static_cast<std::int32_t>(high);
}

// shiftLeft64: shifts the 64-bit value in pair left by n in place; bits
// shifted out at the top are dropped and zeros come in at the bottom, so the
// result is the value times 2^n modulo 2^64. No word is ever shifted by 32 or
// more: n = 0 leaves the pair alone, n = 32 to 63 moves low into high.
// Beyond that range: n >= 64 leaves (0, 0), every bit shifted out; n < 0
// shifts right arithmetically by -n, rounding toward minus infinity, and
// n <= -64 leaves the sign fill in both words.
constexpr void shiftLeft64(WordPair &pair, std::int16_t n) {
  const int count = n;
  if (count >= 64) {
    pair = {0u, 0u};
    return;
  }
  if (count >= 32) {
    pair.high = pair.low << (count - 32);
    pair.low = 0u;
    return;
  }
  if (count > 0) {
    pair.high = (pair.high << count) | (pair.low >> (32 - count));
    pair.low <<= count;
    return;
  }
  if (count == 0) {
    return;
  }

  const int right = -count;
  const std::uint32_t fill = qmath_internal::signFill(pair.high);
  if (right >= 64) {
    pair = {fill, fill};
    return;
  }
  if (right >= 32) {
    pair.low = qmath_internal::arithmeticShiftRight(pair.high, right - 32);
    pair.high = fill;
    return;
  }
  pair.low = (pair.low >> right) | (pair.high << (32 - right));
  pair.high = qmath_internal::arithmeticShiftRight(pair.high, right);
}

// qMul: the product of two Q values of fraction length q, at fraction length q.
// The exact 64-bit product P is built as a word pair, shifted left by 32 - q,
// and its high word returned: floor(P / 2^q) modulo 2^32, read as signed.
// The bits dropped below round toward minus infinity (0.5 * -2^-24 at q = 24
// gives -2^-24), and a product beyond the 32-bit range at q wraps
// (-1.0 * -1.0 at q = 31 gives -1.0). q = 0 gives the low word of P, q = 32
// its high word. The same holds for every q: q < -31 gives 0, q > 32 shifts
// right, and q >= 96 leaves the sign of P (0 or -1).
// The only branches depend on q, which a caller's loop holds fixed.
constexpr std::int32_t qMul(std::int32_t a, std::int32_t b, int q) {
  // Past [-100, 100] the result no longer depends on q, and the clamp keeps
  // 32 - q within the shift count's 16 bits.
  const int clamped = q < -100 ? -100 : (q > 100 ? 100 : q);
  WordPair product{static_cast<std::uint32_t>(mulHigh32(a, b)),
                   mulLow32(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b))};
  shiftLeft64(product, static_cast<std::int16_t>(32 - clamped));
  return static_cast<std::int32_t>(product.high);
}

}  // namespace korvalin
