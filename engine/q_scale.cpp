// Real values and the block's stored integers at a fraction length.
#include "engine/q_scale.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvalin::engine {

namespace {

#if defined(__SSE2__)
// QScale::roundedToInt32 of two scaled values in one SSE2 register, in
// operations on whole registers. The int32 conversion of a value in range
// truncates as the int64 one does; of a value out of range it gives a
// number the mask then refuses (the instruction defines it: no undefined
// conversion). fits has all bits set per element stored.
inline __m128i roundedPairToInt32(__m128d scaled, __m128d &fits) {
  const __m128d inRange = _mm_and_pd(_mm_cmpgt_pd(scaled, _mm_set1_pd(-2147483649.0)),
                                     _mm_cmplt_pd(scaled, _mm_set1_pd(2147483648.0)));
  const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(scaled));
  const __m128d rest = _mm_sub_pd(scaled, whole);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d up = _mm_and_pd(_mm_cmpge_pd(rest, _mm_set1_pd(0.5)), one);
  const __m128d down = _mm_and_pd(_mm_cmple_pd(rest, _mm_set1_pd(-0.5)), one);
  const __m128d rounded = _mm_sub_pd(_mm_add_pd(whole, up), down);
  fits = _mm_and_pd(inRange, _mm_and_pd(_mm_cmpge_pd(rounded, _mm_set1_pd(-2147483648.0)),
                                        _mm_cmple_pd(rounded, _mm_set1_pd(2147483647.0))));
  return _mm_cvttpd_epi32(_mm_and_pd(rounded, fits));
}
#endif

}  // namespace

QScale::QScale(std::int32_t q)
    : q_(q),
      exact_(q >= -1022 && q <= 1022),
      toStored_(exact_ ? std::ldexp(1.0, q) : 0.0),
      toReal_(exact_ ? std::ldexp(1.0, -q) : 0.0) {}

double QScale::scaledByLdexp(double value) const { return std::ldexp(value, q_); }

double QScale::realByLdexp(std::int32_t stored) const { return std::ldexp(static_cast<double>(stored), -q_); }

bool QScale::storeRow(const double *values, std::int32_t *out, std::size_t count) const {
  std::size_t j = 0;
  bool allStored = true;
#if defined(__SSE2__)
  if (exact_) {
    const __m128d factor = _mm_set1_pd(toStored_);
    __m128d allFit = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (; j + 4 <= count; j += 4) {
      __m128d fitsLow, fitsHigh;
      const __m128i low = roundedPairToInt32(_mm_mul_pd(_mm_loadu_pd(values + j), factor), fitsLow);
      const __m128i high = roundedPairToInt32(_mm_mul_pd(_mm_loadu_pd(values + j + 2), factor), fitsHigh);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), _mm_unpacklo_epi64(low, high));
      allFit = _mm_and_pd(allFit, _mm_and_pd(fitsLow, fitsHigh));
    }
    allStored = _mm_movemask_pd(allFit) == 3;
  }
#endif
  for (; j < count; ++j) {
    const std::optional<std::int32_t> one = stored(values[j]);
    out[j] = one.value_or(0);
    allStored &= one.has_value();
  }
  return allStored;
}

void QScale::realRow(const std::int32_t *stored, double *out, std::size_t count) const {
  if (!exact_) {
    for (std::size_t j = 0; j < count; ++j) out[j] = realByLdexp(stored[j]);
    return;
  }
  const double factor = toReal_;
  for (std::size_t j = 0; j < count; ++j) out[j] = static_cast<double>(stored[j]) * factor;
}

}  // namespace korvalin::engine
