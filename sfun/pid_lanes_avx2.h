// Lanes of 8 and of 4 signed 32-bit words with AVX2, for the recurrence of
// sfun/pid_kernel_vector_loop.h. Included inside a region that selects AVX2
// or a superset; internal linkage, as that header explains.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace korvalin {
namespace {

// Bits q to q + 31 of exact products, 4 or 8 at a time: vpmuldq multiplies
// the low word of every 64-bit lane, so the even elements are multiplied in
// place and the odd ones after a shuffle moves them down. An even product
// shifted right by q holds its result in the low word of its lane; an odd
// one shifted left by 32 - q, in the high word, where the element belongs;
// a blend joins them. Both shifts lie in 0 to 32 for q = 0 to 32.
struct Avx2Lanes {
  using Word = __m256i;
  using Gain = __m256i;  // the gain in every word
  struct Shifts {
    __m256i even;  // q in every 64-bit lane
    __m256i odd;   // 32 - q
  };
  static constexpr std::int32_t kLanes = 8;

  static Word load(const std::int32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  static void store(std::int32_t *p, Word w) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), w); }
  static Word broadcast(std::int32_t value) { return _mm256_set1_epi32(value); }
  static Gain gain(std::int32_t value) { return _mm256_set1_epi32(value); }
  static Shifts shifts(std::int32_t q) { return {_mm256_set1_epi64x(q), _mm256_set1_epi64x(32 - q)}; }

  // Vector additions wrap modulo 2^32 by definition.
  static Word add(Word a, Word b) { return _mm256_add_epi32(a, b); }
  static Word sub(Word a, Word b) { return _mm256_sub_epi32(a, b); }
  static Word product(Gain g, Word x, const Shifts &s) {
    const __m256i even = _mm256_srlv_epi64(_mm256_mul_epi32(g, x), s.even);
    const __m256i odd = _mm256_sllv_epi64(_mm256_mul_epi32(g, _mm256_shuffle_epi32(x, 0xF5)), s.odd);
    return _mm256_blend_epi32(even, odd, 0xAA);
  }
  // lo <= hi.
  static Word clamp(Word v, Word lo, Word hi) { return _mm256_min_epi32(_mm256_max_epi32(v, lo), hi); }
  // lo > hi: hi where v > hi, and lo everywhere else (every v <= hi is below lo).
  static Word upperWins(Word v, Word lo, Word hi) { return _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi32(v, hi)); }
};

// The same on 128-bit words (VEX-encoded), for 4 to 7 elements left over.
struct Avx2HalfLanes {
  using Word = __m128i;
  using Gain = __m128i;
  struct Shifts {
    __m128i even;
    __m128i odd;
  };
  static constexpr std::int32_t kLanes = 4;

  static Word load(const std::int32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  static void store(std::int32_t *p, Word w) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), w); }
  static Word broadcast(std::int32_t value) { return _mm_set1_epi32(value); }
  static Gain gain(std::int32_t value) { return _mm_set1_epi32(value); }
  static Shifts shifts(std::int32_t q) { return {_mm_set1_epi64x(q), _mm_set1_epi64x(32 - q)}; }

  static Word add(Word a, Word b) { return _mm_add_epi32(a, b); }
  static Word sub(Word a, Word b) { return _mm_sub_epi32(a, b); }
  static Word product(Gain g, Word x, const Shifts &s) {
    const __m128i even = _mm_srlv_epi64(_mm_mul_epi32(g, x), s.even);
    const __m128i odd = _mm_sllv_epi64(_mm_mul_epi32(g, _mm_shuffle_epi32(x, 0xF5)), s.odd);
    return _mm_blend_epi32(even, odd, 0xA);
  }
  static Word clamp(Word v, Word lo, Word hi) { return _mm_min_epi32(_mm_max_epi32(v, lo), hi); }
  static Word upperWins(Word v, Word lo, Word hi) { return _mm_blendv_epi8(lo, hi, _mm_cmpgt_epi32(v, hi)); }
};

}  // namespace
}  // namespace korvalin
