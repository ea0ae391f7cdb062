// forwarding/<kind>: one value carried from step to step through memory, as
// the controller carries its state: a load, one addition, a store to the
// same address, and the next load waits for that store. What one round trip
// costs for each kind of load and store decides the kernel's cost at small
// widths, where the state's round trip is most of a step:
//   gpr32        32-bit general-purpose load and store (the scalar path)
//   vmovq64      64-bit vector load and store (a remainder of 2 words)
//   vmovdqu256   32-byte vector load and store (a whole AVX2 vector)
//   vpmaskmovd   a masked 32-byte store and a masked load of it (AVX2)
// Each on its own 64-byte line; the AVX2 kinds are skipped where AVX2 does
// not run.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdint>

#include "sfun/pid_kernel.h"

namespace korvalin::bench {

namespace {

constexpr std::int64_t kRoundTrips = 1000;

alignas(64) std::int32_t carried[16];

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

}  // namespace korvalin::bench
