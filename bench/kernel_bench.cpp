// kernel/<width> (the step as the module dispatches it), kernel_avx512,
// kernel_avx2 and kernel_baseline/<width> (each form called directly) and
// reference/<width>: one controller step over width elements, in elements
// per second. kernel_turns/<width>: the dispatched step at width, the
// reference at width and the dispatched step at width + 1 in turns, each
// turn timed on its own, for the two ratios the short widths are held to.
// Each checks its own first steps against the reference before anything is
// timed; a form the processor cannot run is skipped, and says so.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_checks.h"
#include "bench/reference_step.h"
#include "bench/workload.h"
#include "sfun/pid_kernel.h"
#include "engine/guarded_buffer.h"

namespace korvalin::bench {

namespace {

using StepFunction = void (*)(const PidCoefficients &, std::int32_t, const PidArrays &, std::int32_t);

// One named function per benchmarked step, each called through a pointer:
// a profile (bench/instruction_counts.sh) counts its calls and everything
// beneath them, whichever form the step jumps on to.
#define KORVALIN_TIMED_STEP(name, step)                                                            \
  void name(const PidCoefficients &k, std::int32_t q, const PidArrays &a, std::int32_t count) { \
    step(k, q, a, count);                                                                          \
  }
KORVALIN_TIMED_STEP(stepDispatched, pidControllerStep)
KORVALIN_TIMED_STEP(stepAvx512, pidControllerStepAvx512)
KORVALIN_TIMED_STEP(stepAvx2, pidControllerStepAvx2)
KORVALIN_TIMED_STEP(stepBaseline, pidControllerStepBaseline)
KORVALIN_TIMED_STEP(stepReference, referenceStep)
#undef KORVALIN_TIMED_STEP

// Every form the benchmark steps, with the processor feature it needs.
struct Form {
  const char *name;
  StepFunction step;
  std::optional<PidKernelForm> needs;
};

const Form kForms[] = {
    {"kernel", stepDispatched, std::nullopt},
    {"kernel_avx512", stepAvx512, PidKernelForm::avx512},
    {"kernel_avx2", stepAvx2, PidKernelForm::avx2},
    {"kernel_baseline", stepBaseline, PidKernelForm::baseline},
};

bool formRuns(const Form &form) { return !form.needs || pidKernelFormRuns(*form.needs); }

std::string skipText(const Form &form) {
  return std::string("skipped: this processor cannot run ") + form.name + " (pidKernelFormRuns says no)";
}

// The six arrays as the engine allocates them for a block: one guarded
// buffer each, in its order (input ports, output port, work vectors). Large
// buffers then come from separate page-aligned mappings whose addresses
// agree in their low 12 bits, as they do under the engine.
struct HostArrays {
  explicit HostArrays(const StepArrays &from)
      : r(bytes(from)), fb(bytes(from)), y(bytes(from)), prev(bytes(from)), ui(bytes(from)), ud(bytes(from)),
        width(from.width) {
    copyIn(r, from.r);
    copyIn(fb, from.fb);
    copyIn(y, from.y);
    copyIn(prev, from.prev);
    copyIn(ui, from.ui);
    copyIn(ud, from.ud);
  }

  static std::size_t bytes(const StepArrays &from) {
    return static_cast<std::size_t>(from.width) * sizeof(std::int32_t);
  }
  static std::int32_t *words(const engine::GuardedBuffer &b) { return static_cast<std::int32_t *>(b.data()); }
  static void copyIn(engine::GuardedBuffer &b, const std::vector<std::int32_t> &values) {
    if (!values.empty()) std::memcpy(b.data(), values.data(), values.size() * sizeof(std::int32_t));
  }
  static std::vector<std::int32_t> contents(const engine::GuardedBuffer &b, std::int32_t width) {
    const std::int32_t *p = words(b);
    return p == nullptr ? std::vector<std::int32_t>{} : std::vector<std::int32_t>(p, p + width);
  }

  PidArrays arrays() const { return PidArrays{words(r), words(fb), words(y), words(prev), words(ui), words(ud)}; }
  void step(StepFunction f, const PidCoefficients &k, std::int32_t q) { f(k, q, arrays(), width); }
  bool guardsIntact() const {
    for (const engine::GuardedBuffer *b : {&r, &fb, &y, &prev, &ui, &ud}) {
      if (b->check() != engine::GuardedBuffer::Damage::None) return false;
    }
    return true;
  }
  void requireSameAs(const std::string &what, const StepArrays &expected) const {
    if (!guardsIntact()) {
      std::fprintf(stderr, "korvalin-bench: %s wrote outside its arrays\n", what.c_str());
      std::exit(EXIT_FAILURE);
    }
    requireSameAsReference(what, expected, contents(y, width), contents(prev, width), contents(ui, width),
                           contents(ud, width));
  }

  engine::GuardedBuffer r, fb, y, prev, ui, ud;
  std::int32_t width;
};

// The first steps of one step function on its arrays, checked against the
// reference; the arrays go on from there.
void stepChecked(HostArrays &s, const StepArrays &inputs, StepFunction step, const PidCoefficients &k,
                 const std::string &what) {
  for (std::int64_t n = 0; n < kCheckedSteps; ++n) s.step(step, k, kFractionLength);
  s.requireSameAs(what, referenceAfter(inputs, k, kFractionLength, kCheckedSteps));
}

void runSteps(benchmark::State &state, StepFunction step, const Form *form, const char *name) {
  if (form != nullptr && !formRuns(*form)) {
    state.SkipWithError(skipText(*form).c_str());
    return;
  }
  const auto width = static_cast<std::int32_t>(state.range(0));
  const PidCoefficients k = coefficientsOf(DialogValues{}, kFractionLength);
  const StepArrays inputs(width, 1);
  HostArrays s(inputs);
  stepChecked(s, inputs, step, k, std::string(name) + "/" + std::to_string(width));
  // The arrays' record made once: the timed loop holds the step and the
  // barrier alone, the same for every form and the reference.
  const PidArrays arrays = s.arrays();
  for (auto _ : state) {
    step(k, kFractionLength, arrays, width);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width);
}

// Steps in one turn of kernel_turns: long enough that reading the clock
// twice is a small part of it, short enough that a turn rarely straddles a
// change in what else the processor runs.
constexpr int kTurnSteps = 128;

double turnSeconds(StepFunction step, const PidCoefficients &k, const HostArrays &s) {
  const PidArrays arrays = s.arrays();
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kTurnSteps; ++n) {
    step(k, kFractionLength, arrays, s.width);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), middle, v.end());
  return *middle;
}

// One iteration is three turns, back to back: the dispatched step at width,
// the reference at width, the dispatched step at width + 1. On a shared
// machine what else runs on the processor and its caches changes from
// moment to moment, and all three turns of one iteration see nearly the same
// of it; ratios taken turn by turn and their median over the iterations are
// steadier than ratios of medians taken seconds apart. Counters: speedup,
// the reference's time over the kernel's at width; over_next, the kernel's
// time at width over its time at width + 1.
void turnsBenchmark(benchmark::State &state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const PidCoefficients k = coefficientsOf(DialogValues{}, kFractionLength);
  const StepArrays inputs(width, 1);
  const StepArrays widerInputs(width + 1, 1);
  HostArrays kernel(inputs), reference(inputs), wider(widerInputs);
  const std::string name = "kernel_turns/" + std::to_string(width);
  stepChecked(kernel, inputs, stepDispatched, k, name + " (kernel)");
  stepChecked(reference, inputs, stepReference, k, name + " (reference)");
  stepChecked(wider, widerInputs, stepDispatched, k, name + " (kernel at width + 1)");
  std::vector<double> speedup, overNext;
  for (auto _ : state) {
    const double atWidth = turnSeconds(stepDispatched, k, kernel);
    const double referenceTime = turnSeconds(stepReference, k, reference);
    const double atNext = turnSeconds(stepDispatched, k, wider);
    speedup.push_back(referenceTime / atWidth);
    overNext.push_back(atWidth / atNext);
  }
  state.counters["speedup"] = medianOf(speedup);
  state.counters["over_next"] = medianOf(overNext);
}

template <std::size_t kForm>
void formBenchmark(benchmark::State &state) {
  runSteps(state, kForms[kForm].step, &kForms[kForm], kForms[kForm].name);
}
void referenceBenchmark(benchmark::State &state) { runSteps(state, stepReference, nullptr, "reference"); }

// Gains, limits and inputs anywhere in the 32-bit range, corners included.
std::int32_t anyWord(std::mt19937_64 &rng) {
  static const std::int32_t corners[] = {0, 1, -1, 2147483647, -2147483647 - 1, 1 << 30, -(1 << 30), 65535, -65536};
  switch (rng() % 4) {
    case 0: return corners[rng() % std::size(corners)];
    case 1: return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()) >> (rng() % 32));
    default: return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
  }
}

}  // namespace

void checkKernelAgainstReference() {
  for (const Form &form : kForms) {
    if (!formRuns(form)) std::fprintf(stderr, "korvalin-bench: %s\n", skipText(form).c_str());
  }
  std::mt19937_64 rng(20261218);
  // Widths around every lane count (4, 8 and 16) and their remainders at
  // every q the step's shift serves; the benchmarked widths at the ends of
  // the vector products' range and at q = 24.
  const std::int32_t widths[] = {1,  2,  3,  4,  5,  7,  8,  9,  11, 12, 13, 15,  16,   17,
                                 23, 24, 28, 29, 31, 32, 33, 63, 64, 65, 100, 4096, 32767};
  for (std::int32_t q = 0; q <= 63; ++q) {
    for (const std::int32_t width : widths) {
      if (width > 100 && q != 0 && q != 24 && q != 32) continue;
      PidCoefficients k{anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng)};
      if (rng() % 3 == 0 && k.lo < k.hi) std::swap(k.lo, k.hi);  // lo above hi: the upper limit wins
      StepArrays inputs(width, rng());
      for (std::size_t i = 0; i < inputs.r.size(); ++i) {
        inputs.r[i] = anyWord(rng);
        inputs.fb[i] = anyWord(rng);
      }
      const int steps = 3;
      const StepArrays expected = referenceAfter(inputs, k, q, steps);
      for (const Form &form : kForms) {
        if (!formRuns(form)) continue;
        HostArrays arrays(inputs);
        for (int n = 0; n < steps; ++n) arrays.step(form.step, k, q);
        arrays.requireSameAs(std::string(form.name) + " at q " + std::to_string(q) + ", width " +
                                 std::to_string(width),
                             expected);
      }
    }
  }
}

namespace {

// Every width from 1 to 64, for the step as dispatched and the reference:
// each width against the next (a remainder must not cost more than the
// whole vector after it), and every short width against the reference. Then
// two widths whose arrays live in L2 (six arrays of 16 KiB and of 128 KiB).
void everyShortWidth(benchmark::internal::Benchmark *b) {
  for (std::int64_t width = 1; width <= 64; ++width) b->Arg(width);
  b->Arg(4096)->Arg(32767);
}

// For each form called directly: one element, the short widths, both sides
// of one and of two vectors, and the two wide ones.
void formWidths(benchmark::internal::Benchmark *b) {
  for (const std::int64_t width : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 64, 4096, 32767}) b->Arg(width);
}

}  // namespace

BENCHMARK(formBenchmark<0>)->Name("kernel")->Apply(everyShortWidth);
BENCHMARK(formBenchmark<1>)->Name("kernel_avx512")->Apply(formWidths);
BENCHMARK(formBenchmark<2>)->Name("kernel_avx2")->Apply(formWidths);
BENCHMARK(formBenchmark<3>)->Name("kernel_baseline")->Apply(formWidths);
BENCHMARK(referenceBenchmark)->Name("reference")->Apply(everyShortWidth);
BENCHMARK(turnsBenchmark)->Name("kernel_turns")->DenseRange(1, 64);

}  // namespace korvalin::bench
