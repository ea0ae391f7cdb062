// The step's AVX-512 form: vectors of 16 elements, and what they leave over
// as the AVX2 form steps it (at most one vector of 8 and one vector of 8 that
// holds the rest). Only AVX-512F is needed.

// GCC 12 takes the deliberately undefined pass-through operand inside the
// AVX-512 intrinsics for an uninitialised read (it is never read). The
// warning names the intrinsics' header, so it is silenced before that is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstdint>

#include "sfun/pid_kernel.h"
#include "sfun/pid_step_scalar.h"

// Every function defined from here to the end of the file is compiled for
// AVX-512F (which includes AVX2); the headers above stay baseline, so none of
// their inline functions can be emitted with these instructions for a caller
// elsewhere to pick up.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "sfun/pid_kernel_vector_loop.h"
#include "sfun/pid_kernel_entry.h"
#include "sfun/pid_lanes_avx2.h"

namespace korvalin {

namespace {

// 16 lanes, the products formed as in Avx2Lanes (sfun/pid_lanes_avx2.h);
// the blend and the limit's choice use mask registers.
struct Avx512Lanes {
  using Word = __m512i;
  using Gain = __m512i;  // the gain in every word
  struct Shifts {
    __m512i even;  // q in every 64-bit lane
    __m512i odd;   // 32 - q
  };
  static constexpr std::int32_t kLanes = 16;
  static constexpr __mmask16 kOddWords = 0xAAAA;

  static Word load(const std::int32_t *p) { return _mm512_loadu_si512(p); }
  static void store(std::int32_t *p, Word w) { _mm512_storeu_si512(p, w); }
  static Word broadcast(std::int32_t value) { return _mm512_set1_epi32(value); }
  static Gain gain(std::int32_t value) { return _mm512_set1_epi32(value); }
  static Shifts shifts(std::int32_t q) { return {_mm512_set1_epi64(q), _mm512_set1_epi64(32 - q)}; }

  // Vector additions wrap modulo 2^32 by definition.
  static Word add(Word a, Word b) { return _mm512_add_epi32(a, b); }
  static Word sub(Word a, Word b) { return _mm512_sub_epi32(a, b); }
  static Word product(Gain g, Word x, const Shifts &s) {
    const __m512i even = _mm512_srlv_epi64(_mm512_mul_epi32(g, x), s.even);
    const __m512i odd = _mm512_sllv_epi64(_mm512_mul_epi32(g, _mm512_shuffle_epi32(x, _MM_PERM_DDBB)), s.odd);
    return _mm512_mask_blend_epi32(kOddWords, even, odd);
  }
  // lo <= hi.
  static Word clamp(Word v, Word lo, Word hi) { return _mm512_min_epi32(_mm512_max_epi32(v, lo), hi); }
  // lo > hi: hi where v > hi, and lo everywhere else.
  static Word upperWins(Word v, Word lo, Word hi) {
    return _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(v, hi), lo, hi);
  }
};

struct Avx512Form {
  template <bool kLimitsOrdered>
  [[gnu::always_inline]] static void steps(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count) {
    const std::int32_t rest = stepWholeVectors<Avx512Lanes, kLimitsOrdered>(c, q, a, 0, count);
    if (rest < count) stepWithRest<Avx2Lanes, kLimitsOrdered>(c, q, a, rest, count);
  }
};

}  // namespace

void pidControllerStepAvx512(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count) {
  enterForm<Avx512Form>(c, q, a, count);
}

}  // namespace korvalin

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
