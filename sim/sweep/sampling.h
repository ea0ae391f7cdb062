// Monte Carlo sweeps: a swept option or plant parameter given as an
// interval LOW..HIGH is drawn once per sample, uniformly or as a Latin
// hypercube over all the intervals, from the simulator's counter-based
// generator (sim/scenario/counter_random.h, stream Sampling). Sample j of
// seed S draws, for the interval of dimension d (the intervals in axis
// order):
//   uniform: LOW + (HIGH - LOW) * u(S, j, d)
//   lhs:     LOW + (HIGH - LOW) * (stratum_d(j) + u(S, j, d)) / N
// with u in [0, 1) from the bits of (S, Sampling, j, d, 0) and stratum_d a
// permutation of 0..N-1, shuffled by Fisher and Yates with the bits of
// (S, Sampling, i, d, 1) for i = N-1 down to 1: each dimension's N samples
// fall one in each of its N equal strata. Sample j's noise seed is the top
// 63 bits of (S, Sampling, j, 2^64-1, 2). None of it depends on the order
// in which runs are made, so shards and workers draw the same values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvalin::sim::sweep {

enum class SamplingMethod { Uniform, LatinHypercube };

struct SamplingSpec {
  std::uint64_t samples = 0;  // 0: no Monte Carlo, the grid alone
  std::uint64_t seed = 1;
  SamplingMethod method = SamplingMethod::Uniform;
};

struct Interval {
  double low, high;
};

// "LOW..HIGH" with finite reals LOW < HIGH; none for a text without "..".
// Throws UsageError naming the option for a malformed interval.
std::optional<Interval> parseInterval(std::string_view option, std::string_view text);

class SampleDraws {
 public:
  SampleDraws() = default;
  SampleDraws(const SamplingSpec &spec, std::size_t dimensions);

  double draw(std::uint64_t sample, std::size_t dimension, const Interval &interval) const;
  std::uint64_t noiseSeed(std::uint64_t sample) const;
  // The Latin hypercube's stratum of each sample in a dimension.
  const std::vector<std::uint64_t> &strata(std::size_t dimension) const { return strata_[dimension]; }

 private:
  SamplingSpec spec_;
  std::vector<std::vector<std::uint64_t>> strata_;  // lhs only
};

}  // namespace korvalin::sim::sweep
