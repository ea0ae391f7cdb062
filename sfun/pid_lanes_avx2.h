// Lanes of 8 signed 32-bit words with AVX2, for the recurrence of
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
// One or two elements, each in the low word of a 64-bit lane (words 0 and
// 2), so that one vpmuldq and one shift form every product: the shuffle,
// the second product and the blend of Avx2Lanes serve odd words, and here
// there are none. The words between hold no value: every operation works
// word by word or reads the low words alone. Counts of 2 and 3, and the 1
// to 3 elements whole vectors of 8 leave over, run in these lanes.
struct Avx2PairLanes {
  using Word = __m128i;
  using Gain = __m128i;  // the gain in every word
  using Shifts = __m128i;  // q in every 64-bit lane
  static constexpr std::int32_t kLanes = 2;

  static Word load(const std::int32_t *p) { return loadFirst<2>(p); }
  static void store(std::int32_t *p, Word w) { storeFirst<2>(p, w); }
  // Elements 0 to n - 1 alone, 0 < n <= 2: one load or store of 8 or 4
  // bytes, whose size and address the next step's load of the state shares,
  // so that the processor forwards it from its store buffer.
  template <std::int32_t n>
  static Word loadFirst(const std::int32_t *p) {
    static_assert(n > 0 && n <= kLanes);
    if constexpr (n == 1) return _mm_cvtsi32_si128(p[0]);
    return _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
  }
  template <std::int32_t n>
  static void storeFirst(std::int32_t *p, Word w) {
    static_assert(n > 0 && n <= kLanes);
    if constexpr (n == 1) p[0] = _mm_cvtsi128_si32(w);
    if constexpr (n == 2) _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_shuffle_epi32(w, 0x08));
  }
  static Word broadcast(std::int32_t value) { return _mm_set1_epi32(value); }
  static Gain gain(std::int32_t value) { return _mm_set1_epi32(value); }
  static Shifts shifts(std::int32_t q) { return _mm_set1_epi64x(q); }

  // Vector additions wrap modulo 2^32 by definition.
  static Word add(Word a, Word b) { return _mm_add_epi32(a, b); }
  static Word sub(Word a, Word b) { return _mm_sub_epi32(a, b); }
  static Word product(Gain g, Word x, Shifts q) { return _mm_srlv_epi64(_mm_mul_epi32(g, x), q); }
  // lo <= hi.
  static Word clamp(Word v, Word lo, Word hi) { return _mm_min_epi32(_mm_max_epi32(v, lo), hi); }
  // lo > hi: hi where v > hi, and lo everywhere else.
  static Word upperWins(Word v, Word lo, Word hi) { return _mm_blendv_epi8(lo, hi, _mm_cmpgt_epi32(v, hi)); }
};

struct Avx2Lanes {
  using Word = __m256i;
  using Gain = __m256i;  // the gain in every word
  struct Shifts {
    __m256i even;  // q in every 64-bit lane
    __m256i odd;   // 32 - q
  };
  static constexpr std::int32_t kLanes = 8;
  // The lanes that step a remainder of 1 or 2 elements.
  using Pair = Avx2PairLanes;

  static Word load(const std::int32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  static void store(std::int32_t *p, Word w) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), w); }
  // Words 0 to n - 1 alone, 0 < n <= 8, the other words of no value: one
  // load or store of 32 bytes for all 8, otherwise one of 16 bytes for words
  // 0 to 3, one of 8 for the next two, one of 4 for the next one. The next
  // step reads the state with loads of the very sizes and addresses these
  // stores had, which the processor forwards from its store buffer; it
  // forwards nothing to a load that spans several stores, and a masked store
  // (vpmaskmovd) costs about three times a plain one on the way from store
  // to load (bench/forwarding_bench.cpp).
  template <std::int32_t n>
  static Word loadFirst(const std::int32_t *p) {
    static_assert(n > 0 && n <= kLanes);
    if constexpr (n == kLanes) {
      return load(p);
    } else if constexpr (n >= 4) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      if constexpr (n == 4) return _mm256_castsi128_si256(low);  // the upper words are never stored
      return _mm256_inserti128_si256(_mm256_castsi128_si256(low), loadUpTo3<n - 4>(p + 4), 1);
    } else {
      return _mm256_castsi128_si256(loadUpTo3<n>(p));  // the upper words are never stored
    }
  }
  template <std::int32_t n>
  static void storeFirst(std::int32_t *p, Word w) {
    static_assert(n > 0 && n <= kLanes);
    if constexpr (n == kLanes) {
      store(p, w);
    } else if constexpr (n >= 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(w));
      if constexpr (n > 4) storeUpTo3<n - 4>(p + 4, _mm256_extracti128_si256(w, 1));
    } else {
      storeUpTo3<n>(p, _mm256_castsi256_si128(w));
    }
  }
  template <std::int32_t n>
  static __m128i loadUpTo3(const std::int32_t *p) {
    if constexpr (n == 1) return _mm_cvtsi32_si128(p[0]);
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    if constexpr (n == 2) return two;
    return _mm_insert_epi32(two, p[2], 2);
  }
  template <std::int32_t n>
  static void storeUpTo3(std::int32_t *p, __m128i w) {
    if constexpr (n == 1) p[0] = _mm_cvtsi128_si32(w);
    if constexpr (n >= 2) _mm_storel_epi64(reinterpret_cast<__m128i *>(p), w);
    if constexpr (n == 3) p[2] = _mm_extract_epi32(w, 2);
  }
  static Word broadcast(std::int32_t value) { return _mm256_set1_epi32(value); }
  static Gain gain(std::int32_t value) { return _mm256_set1_epi32(value); }
  static Shifts shifts(std::int32_t q) { return {_mm256_set1_epi64x(q), _mm256_set1_epi64x(32 - q)}; }
  // These constants in Pair's lanes: the low half of each, without an instruction.
  static Pair::Word toPair(Word w) { return _mm256_castsi256_si128(w); }
  static Pair::Shifts toPair(const Shifts &s) { return _mm256_castsi256_si128(s.even); }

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

}  // namespace
}  // namespace korvalin
