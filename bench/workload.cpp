// The benchmarks' common workload and the comparison with the reference.
#include "bench/workload.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/reference_step.h"
#include "qmath/qmath.h"

namespace korvalin::bench {

PidCoefficients coefficientsOf(const DialogValues &values, int q) {
  auto conv = [q](double x) { return toQ(narrowToSingle(x), q); };
  return PidCoefficients{conv(values.kp),   conv(values.ki),     conv(values.ksat),
                         conv(values.kd),   conv(values.outLow), conv(values.outHigh)};
}

StepArrays::StepArrays(std::int32_t n, std::uint64_t seed) : width(n) {
  const auto size = static_cast<std::size_t>(n);
  r.assign(size, 0);
  fb.assign(size, 0);
  fillInputs(r, fb, seed);
  y.assign(size, 0);
  clearState();
}

void StepArrays::clearState() {
  const auto size = static_cast<std::size_t>(width);
  prev.assign(size, 0);
  ui.assign(size, 0);
  ud.assign(size, 0);
}

void fillInputs(std::vector<std::int32_t> &r, std::vector<std::int32_t> &fb, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::int32_t> nearUnit(-(2 << kFractionLength), 2 << kFractionLength);
  for (std::size_t i = 0; i < r.size() && i < fb.size(); ++i) {
    r[i] = nearUnit(rng);
    fb[i] = nearUnit(rng);
  }
  // A few corners, where the error and the sums wrap.
  if (!r.empty()) r[0] = 2147483647;
  if (fb.size() > 1) fb[1] = -2147483647 - 1;
}

StepArrays referenceAfter(const StepArrays &inputs, const PidCoefficients &k, int q, std::int64_t steps) {
  StepArrays s = inputs;
  s.clearState();
  for (std::int64_t n = 0; n < steps; ++n) {
    referenceStep(k, q, PidArrays{s.r.data(), s.fb.data(), s.y.data(), s.prev.data(), s.ui.data(), s.ud.data()},
                  s.width);
  }
  return s;
}

namespace {

bool reportFirstDifference(const std::string &what, const char *array, const std::vector<std::int32_t> &expected,
                           const std::vector<std::int32_t> &actual) {
  if (expected.size() != actual.size()) {
    std::fprintf(stderr, "korvalin-bench: %s: %s has %zu elements, the reference %zu\n", what.c_str(), array,
                 actual.size(), expected.size());
    return true;
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      std::fprintf(stderr,
                   "korvalin-bench: %s differs from the reference step: %s[%zu] = 0x%08" PRIX32
                   ", the reference gives 0x%08" PRIX32 "\n",
                   what.c_str(), array, i, static_cast<std::uint32_t>(actual[i]),
                   static_cast<std::uint32_t>(expected[i]));
      return true;
    }
  }
  return false;
}

}  // namespace

void requireSameAsReference(const std::string &what, const StepArrays &expected,
                            const std::vector<std::int32_t> &y, const std::vector<std::int32_t> &prev,
                            const std::vector<std::int32_t> &ui, const std::vector<std::int32_t> &ud) {
  // Each array reports its own first difference, so none of the calls is
  // left out once one has differed.
  bool differs = reportFirstDifference(what, "y", expected.y, y);
  differs = reportFirstDifference(what, "PREV_OUT", expected.prev, prev) || differs;
  differs = reportFirstDifference(what, "UI_REG3", expected.ui, ui) || differs;
  differs = reportFirstDifference(what, "UD_REG3", expected.ud, ud) || differs;
  if (differs) {
    std::fprintf(stderr, "korvalin-bench: stopped: the figures would not be of the same computation\n");
    std::exit(EXIT_FAILURE);
  }
}

}  // namespace korvalin::bench
