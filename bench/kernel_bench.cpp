// kernel/<width>, kernel_baseline/<width> and reference/<width>: one
// controller step over width elements, in elements per second, and the
// check that all compute the same bits before anything is timed.
#include <benchmark/benchmark.h>

#include <iterator>
#include <random>
#include <string>

#include "bench/bench_checks.h"
#include "bench/reference_step.h"
#include "bench/workload.h"
#include "sfun/pid_kernel.h"

namespace korvalin::bench {

namespace {

using StepFunction = void (*)(const PidCoefficients &, int, const std::int32_t *, const std::int32_t *,
                              std::int32_t *, std::int32_t *, std::int32_t *, std::int32_t *, std::int32_t);

void kernelStep(const PidCoefficients &k, int q, const std::int32_t *r, const std::int32_t *fb, std::int32_t *y,
                std::int32_t *prev, std::int32_t *ui, std::int32_t *ud, std::int32_t count) {
  pidControllerStep(k, q, r, fb, y, prev, ui, ud, count);
}

void kernelStepBaseline(const PidCoefficients &k, int q, const std::int32_t *r, const std::int32_t *fb,
                        std::int32_t *y, std::int32_t *prev, std::int32_t *ui, std::int32_t *ud,
                        std::int32_t count) {
  pidControllerStepBaseline(k, q, r, fb, y, prev, ui, ud, count);
}

// Gains, limits and inputs anywhere in the 32-bit range, corners included.
std::int32_t anyWord(std::mt19937_64 &rng) {
  static const std::int32_t corners[] = {0, 1, -1, 2147483647, -2147483647 - 1, 1 << 30, -(1 << 30), 65535, -65536};
  switch (rng() % 4) {
    case 0: return corners[rng() % std::size(corners)];
    case 1: return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()) >> (rng() % 32));
    default: return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
  }
}

template <StepFunction step>
void runSteps(benchmark::State &state, const char *name) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const PidCoefficients k = coefficientsOf(DialogValues{}, kFractionLength);
  StepArrays s(width, 1);
  if (step != referenceStep) {
    for (std::int64_t n = 0; n < kCheckedSteps; ++n) {
      step(k, kFractionLength, s.r.data(), s.fb.data(), s.y.data(), s.prev.data(), s.ui.data(), s.ud.data(),
           width);
    }
    requireSameAsReference(std::string(name) + "/" + std::to_string(width),
                           referenceAfter(s, k, kFractionLength, kCheckedSteps), s.y, s.prev, s.ui, s.ud);
  }
  for (auto _ : state) {
    step(k, kFractionLength, s.r.data(), s.fb.data(), s.y.data(), s.prev.data(), s.ui.data(), s.ud.data(), width);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width);
}

void kernelBenchmark(benchmark::State &state) { runSteps<kernelStep>(state, "kernel"); }
void kernelBaselineBenchmark(benchmark::State &state) { runSteps<kernelStepBaseline>(state, "kernel_baseline"); }
void referenceBenchmark(benchmark::State &state) { runSteps<referenceStep>(state, "reference"); }

}  // namespace

void checkKernelAgainstReference() {
  std::mt19937_64 rng(20261218);
  // Widths around the vector lengths (4 and 8 lanes) at every q; the
  // benchmarked widths at the ends of the shift range and at q = 24.
  const std::int32_t widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 4096, 32767};
  for (int q = 0; q <= 32; ++q) {
    for (const std::int32_t width : widths) {
      if (width > 65 && q != 1 && q != 24 && q != 31) continue;
      const PidCoefficients k{anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng)};
      StepArrays kernel(width, rng());
      for (std::size_t i = 0; i < kernel.r.size(); ++i) {
        kernel.r[i] = anyWord(rng);
        kernel.fb[i] = anyWord(rng);
      }
      StepArrays baseline = kernel;
      const int steps = 3;
      for (int n = 0; n < steps; ++n) {
        kernelStep(k, q, kernel.r.data(), kernel.fb.data(), kernel.y.data(), kernel.prev.data(), kernel.ui.data(),
                   kernel.ud.data(), width);
        kernelStepBaseline(k, q, baseline.r.data(), baseline.fb.data(), baseline.y.data(), baseline.prev.data(),
                           baseline.ui.data(), baseline.ud.data(), width);
      }
      const StepArrays expected = referenceAfter(kernel, k, q, steps);
      const std::string where = "at q " + std::to_string(q) + ", width " + std::to_string(width);
      requireSameAsReference("kernel " + where, expected, kernel.y, kernel.prev, kernel.ui, kernel.ud);
      requireSameAsReference("baseline kernel " + where, expected, baseline.y, baseline.prev, baseline.ui,
                             baseline.ud);
    }
  }
}

BENCHMARK(kernelBenchmark)->Name("kernel")->Arg(1)->Arg(64)->Arg(4096)->Arg(32767);
// What a processor without AVX2 runs: the baseline (SSE2) build of the same step.
BENCHMARK(kernelBaselineBenchmark)->Name("kernel_baseline")->Arg(1)->Arg(64)->Arg(4096)->Arg(32767);
BENCHMARK(referenceBenchmark)->Name("reference")->Arg(1)->Arg(64)->Arg(4096)->Arg(32767);

}  // namespace korvalin::bench
