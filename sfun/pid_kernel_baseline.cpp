// The step's baseline form: vectors of 4 elements with SSE2, which every
// x86-64 processor has and the 32-bit Windows build requires (-msse2), then
// single elements.
#include <emmintrin.h>

#include <cstdint>

#include "sfun/pid_kernel.h"
#include "sfun/pid_step_scalar.h"

#if !defined(__SSE2__)
#error "the kernel's baseline form needs SSE2 (on 32-bit x86, build with -msse2)"
#endif

#include "sfun/pid_kernel_vector_loop.h"
#include "sfun/pid_kernel_entry.h"

namespace korvalin {

namespace {

// SSE2 multiplies only unsigned words into 64-bit products (pmuludq, words
// 0 and 2 of a vector). For signed a and b read as unsigned, the product U
// exceeds the signed one P by 2^32 * (a if b < 0) + 2^32 * (b if a < 0),
// modulo 2^64; since q <= 32, bits q to q + 31 of P are those of U less that
// correction shifted left by 32 - q, modulo 2^32. The bits of U are taken as
// in Avx2Lanes (sfun/pid_lanes_avx2.h): the even products shifted right by
// q, the odd ones left by 32 - q, joined under a mask.
struct Sse2Lanes {
  using Word = __m128i;
  struct Gain {
    __m128i value;     // the gain in every word
    __m128i negative;  // all ones in every word when the gain is negative
  };
  struct Shifts {
    __m128i right;  // q, as a shift count
    __m128i left;   // 32 - q
  };
  static constexpr std::int32_t kLanes = 4;

  static Word load(const std::int32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  static void store(std::int32_t *p, Word w) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), w); }
  static Word broadcast(std::int32_t value) { return _mm_set1_epi32(value); }
  static Gain gain(std::int32_t value) { return {_mm_set1_epi32(value), _mm_set1_epi32(value < 0 ? -1 : 0)}; }
  static Shifts shifts(std::int32_t q) { return {_mm_cvtsi32_si128(q), _mm_cvtsi32_si128(32 - q)}; }

  // Vector additions wrap modulo 2^32 by definition.
  static Word add(Word a, Word b) { return _mm_add_epi32(a, b); }
  static Word sub(Word a, Word b) { return _mm_sub_epi32(a, b); }
  static Word product(const Gain &g, Word x, const Shifts &s) {
    const __m128i lowWords = _mm_set_epi32(0, -1, 0, -1);
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(g.value, x), s.right);
    const __m128i odd = _mm_sll_epi64(_mm_mul_epu32(g.value, _mm_srli_epi64(x, 32)), s.left);
    const __m128i unsignedBits = _mm_or_si128(_mm_and_si128(lowWords, even), _mm_andnot_si128(lowWords, odd));
    const __m128i correction =
        _mm_add_epi32(_mm_and_si128(g.negative, x), _mm_and_si128(_mm_srai_epi32(x, 31), g.value));
    // A count of 32 (q = 0) clears every word: the correction then has no bits below 2^32.
    return _mm_sub_epi32(unsignedBits, _mm_sll_epi32(correction, s.left));
  }
  // lo <= hi, so v is above hi or below lo, never both. SSE2 has no signed
  // minimum or maximum of 32-bit words; the comparisons select.
  static Word clamp(Word v, Word lo, Word hi) {
    const __m128i above = _mm_cmpgt_epi32(v, hi);
    const __m128i below = _mm_cmpgt_epi32(lo, v);
    const __m128i limit = _mm_or_si128(_mm_and_si128(above, hi), _mm_and_si128(below, lo));
    return _mm_or_si128(limit, _mm_andnot_si128(_mm_or_si128(above, below), v));
  }
  // lo > hi: hi where v > hi, and lo everywhere else.
  static Word upperWins(Word v, Word lo, Word hi) {
    const __m128i above = _mm_cmpgt_epi32(v, hi);
    return _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, lo));
  }
};

// Whole vectors of 4, then at most 3 single elements: SSE2 has no masked
// load or store of words.
struct Sse2Form {
  template <bool kLimitsOrdered>
  [[gnu::always_inline]] static void steps(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count) {
    const std::int32_t single = stepWholeVectors<Sse2Lanes, kLimitsOrdered>(c, q, a, 0, count);
    pidControllerStepScalarRange(c, q, a, single, count);
  }
};

}  // namespace

void pidControllerStepBaseline(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count) {
  enterForm<Sse2Form>(c, q, a, count);
}

}  // namespace korvalin
