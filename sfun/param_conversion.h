// The step's conversion of its six parameter values to Q values of the
// output's fraction length: toQ of each value narrowed to single precision,
// bit for bit, with the common case made in few instructions.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qmath/qmath.h"
#include "sfun/contract/block_contract.h"
#include "sfun/pid_kernel.h"

namespace korvalin {

// The parameter as toQ takes it: narrowed to single precision first.
inline std::int32_t paramToQ(const double value, std::int32_t q) { return toQ(narrowToSingle(value), q); }

// The fraction lengths whose scale 2^q paramToQScaled takes.
inline constexpr std::int32_t kScaledLowestQ = 1;
inline constexpr std::int32_t kScaledHighestQ = 30;

// paramToQ with its tests on q made once per step: scale is 2^q, exact,
// for 1 <= q <= 30. A value of magnitude below 2^32 narrows to a single of
// magnitude at most 2^32, which times 2^q stays below 2^63, so narrowToSingle's
// overflow cases and toQ's range test cannot apply and the plain conversions
// give the same bits. Every other value (large, infinite, NaN) goes to paramToQ.
inline std::int32_t paramToQScaled(const double value, const double scale, std::int32_t q) {
  if (!(std::fabs(value) < 0x1p32)) [[unlikely]] return paramToQ(value, q);
  const double scaled = static_cast<double>(static_cast<float>(value)) * scale;
  // Truncates toward zero; the low word of the 64-bit integer, as in toQ.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(scaled));
}

// The six conversions one at a time, in the dialog's order; out of line,
// as the step needs them only for values outside the common case.
[[gnu::noinline]] inline PidCoefficients coefficientsOneByOne(const double (&param)[kNumDialogParams], std::int32_t q) {
  if (q >= kScaledLowestQ && q <= kScaledHighestQ) {
    const double scale = static_cast<double>(std::uint32_t{1} << q);
    return PidCoefficients{paramToQScaled(param[kParamKp], scale, q), paramToQScaled(param[kParamKi], scale, q),
                           paramToQScaled(param[kParamKsat], scale, q), paramToQScaled(param[kParamKd], scale, q),
                           paramToQScaled(param[kParamOutLow], scale, q),
                           paramToQScaled(param[kParamOutHigh], scale, q)};
  }
  return PidCoefficients{paramToQ(param[kParamKp], q),     paramToQ(param[kParamKi], q),
                         paramToQ(param[kParamKsat], q),   paramToQ(param[kParamKd], q),
                         paramToQ(param[kParamOutLow], q), paramToQ(param[kParamOutHigh], q)};
}

// The six conversions at the step's fraction length. The dialog's order is
// the coefficients' order, so with SSE2 two neighbours convert together at
// 1 <= q <= 30: narrowed to single and widened back (cvtpd2ps and cvtps2pd
// round to nearest, as the casts do), scaled by 2^q exactly, and truncated
// toward zero to 32 bits (cvttpd2dq). When every scaled value lies strictly
// between -2^31 and 2^31, that truncation is the low word of toQ's 64-bit
// one, so each result is paramToQ's. Otherwise (a wrapping, large, infinite
// or NaN value) the conversions are made one by one. Inline: the step
// converts all six at every step.
[[gnu::always_inline]] inline PidCoefficients coefficientsOf(const double (&param)[kNumDialogParams], std::int32_t q) {
  static_assert(kParamKp == 0 && kParamKi == 1 && kParamKsat == 2 && kParamKd == 3 && kParamOutLow == 4 &&
                    kParamOutHigh == 5,
                "the dialog's order is the order of PidCoefficients' members");
#if defined(__SSE2__)
  if (q >= kScaledLowestQ && q <= kScaledHighestQ) [[likely]] {
    const __m128d scale = _mm_set1_pd(static_cast<double>(std::uint32_t{1} << q));
    const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d limit = _mm_set1_pd(0x1p31);
    const auto scaled = [&](int first) {
      return _mm_mul_pd(_mm_cvtps_pd(_mm_cvtpd_ps(_mm_loadu_pd(&param[first]))), scale);
    };
    const auto inRange = [&](__m128d s) { return _mm_cmplt_pd(_mm_and_pd(s, magnitudeBits), limit); };
    const __m128d gains = scaled(kParamKp);    // Kp, Ki
    const __m128d moreGains = scaled(kParamKsat);  // Ksat, Kd
    const __m128d limits = scaled(kParamOutLow);   // OutLow, OutHigh
    const __m128d allInRange = _mm_and_pd(_mm_and_pd(inRange(gains), inRange(moreGains)), inRange(limits));
    if (_mm_movemask_pd(allInRange) == 3) [[likely]] {
      std::int32_t words[8];
      _mm_storeu_si128(reinterpret_cast<__m128i *>(words),
                       _mm_unpacklo_epi64(_mm_cvttpd_epi32(gains), _mm_cvttpd_epi32(moreGains)));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(words + 4), _mm_cvttpd_epi32(limits));
      return PidCoefficients{words[0], words[1], words[2], words[3], words[4], words[5]};
    }
  }
#endif
  return coefficientsOneByOne(param, q);
}

}  // namespace korvalin
