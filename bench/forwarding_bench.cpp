// forwarding/<kind>: one value carried from step to step through memory, as
// the controller carries its state: a load, one addition, a store to the
// same address, and the next load waits for that store. What one round trip
// costs for each kind of load and store decides the kernel's cost at small
// widths, where the state's round trip is most of a step:
//   gpr32          32-bit general-purpose load and store (the scalar path)
//   vmovq64        64-bit vector load and store (a remainder of 2 words)
//   vmovdqu256     32-byte vector load and store (a whole AVX2 vector)
//   vpmaskmovd     a masked 32-byte store and a masked load of it (AVX2)
//   pieces7_joined 7 words as loads of 16, 8 and 4 bytes joined in one
//                  32-byte register and split again for the same stores
//                  (the AVX2 form's remainder of 7)
//   pieces7_halves the same loads and stores, the words kept in two 16-byte
//                  registers: no step from one half of a register to the other
//   overlap15      15 words as two 32-byte vectors, words 0-7 and 7-14, the
//                  second stored last: a whole vector over a remainder
//   two16_as_32    a 32-byte load of what two 16-byte stores wrote
//   32_as_two16    two 16-byte loads of what one 32-byte store wrote
// and forwarding/vpmaskmovd_stores: masked 32-byte stores alone, to other
// lines, none loaded: their own cost. Each on its own 64-byte lines; the
// AVX2 kinds are skipped where AVX2 does not run.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdint>

#include "sfun/pid_kernel.h"

namespace korvalin::bench {

namespace {

constexpr std::int64_t kRoundTrips = 1000;

alignas(64) std::int32_t carried[16];
alignas(64) std::int32_t stored[64 * 16];

void gpr32(benchmark::State &state) {
  for (auto _ : state) {
    for (std::int64_t n = 0; n < kRoundTrips; ++n) {
      volatile std::int32_t *p = carried;
      *p = static_cast<std::int32_t>(static_cast<std::uint32_t>(*p) + 1u);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

[[gnu::target("avx2")]] void vmovq64Trips() {
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(carried));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(carried), _mm_add_epi32(v, _mm_set1_epi32(1)));
    benchmark::ClobberMemory();
  }
}

[[gnu::target("avx2")]] void vmovdqu256Trips() {
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(carried));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(carried), _mm256_add_epi32(v, _mm256_set1_epi32(1)));
    benchmark::ClobberMemory();
  }
}

[[gnu::target("avx2")]] void vpmaskmovdTrips() {
  const __m256i firstSeven = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    const __m256i v = _mm256_maskload_epi32(carried, firstSeven);
    _mm256_maskstore_epi32(carried, firstSeven, _mm256_add_epi32(v, _mm256_set1_epi32(1)));
    benchmark::ClobberMemory();
  }
}

[[gnu::target("avx2")]] __m256i plusOne(__m256i v) { return _mm256_add_epi32(v, _mm256_set1_epi32(1)); }

[[gnu::target("avx2")]] void pieces7JoinedTrips() {
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(carried));
    const __m128i high = _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(carried + 4)), carried[6], 2);
    const __m256i v = plusOne(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(carried), _mm256_castsi256_si128(v));
    const __m128i upper = _mm256_extracti128_si256(v, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(carried + 4), upper);
    carried[6] = _mm_extract_epi32(upper, 2);
    benchmark::ClobberMemory();
  }
}

[[gnu::target("avx2")]] void pieces7HalvesTrips() {
  const __m128i one = _mm_set1_epi32(1);
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(carried));
    const __m128i high = _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(carried + 4)), carried[6], 2);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(carried), _mm_add_epi32(low, one));
    const __m128i upper = _mm_add_epi32(high, one);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(carried + 4), upper);
    carried[6] = _mm_extract_epi32(upper, 2);
    benchmark::ClobberMemory();
  }
}

[[gnu::target("avx2")]] void overlap15Trips() {
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(carried));
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(carried + 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(carried), plusOne(first));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(carried + 7), plusOne(last));
    benchmark::ClobberMemory();
  }
}

[[gnu::target("avx2")]] void two16As32Trips() {
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    const __m256i v = plusOne(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(carried)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(carried), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(carried + 4), _mm256_extracti128_si256(v, 1));
    benchmark::ClobberMemory();
  }
}

[[gnu::target("avx2")]] void thirtyTwoAsTwo16Trips() {
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(carried));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(carried + 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(carried),
                        plusOne(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1)));
    benchmark::ClobberMemory();
  }
}

[[gnu::target("avx2")]] void maskedStoresOnly() {
  const __m256i firstSeven = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
  const __m256i value = _mm256_set1_epi32(7);
  for (std::int64_t n = 0; n < kRoundTrips; ++n) {
    _mm256_maskstore_epi32(stored + (n % 64) * 16, firstSeven, value);
  }
  benchmark::ClobberMemory();
}

template <void (*kTrips)()>
void avx2Trips(benchmark::State &state) {
  if (!pidKernelFormRuns(PidKernelForm::avx2)) {
    state.SkipWithError("skipped: this processor cannot run AVX2");
    return;
  }
  for (auto _ : state) kTrips();
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

}  // namespace

BENCHMARK(gpr32)->Name("forwarding/gpr32");
BENCHMARK(avx2Trips<vmovq64Trips>)->Name("forwarding/vmovq64");
BENCHMARK(avx2Trips<vmovdqu256Trips>)->Name("forwarding/vmovdqu256");
BENCHMARK(avx2Trips<vpmaskmovdTrips>)->Name("forwarding/vpmaskmovd");
BENCHMARK(avx2Trips<pieces7JoinedTrips>)->Name("forwarding/pieces7_joined");
BENCHMARK(avx2Trips<pieces7HalvesTrips>)->Name("forwarding/pieces7_halves");
BENCHMARK(avx2Trips<overlap15Trips>)->Name("forwarding/overlap15");
BENCHMARK(avx2Trips<two16As32Trips>)->Name("forwarding/two16_as_32");
BENCHMARK(avx2Trips<thirtyTwoAsTwo16Trips>)->Name("forwarding/32_as_two16");
BENCHMARK(avx2Trips<maskedStoresOnly>)->Name("forwarding/vpmaskmovd_stores");

}  // namespace korvalin::bench
