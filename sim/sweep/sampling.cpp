// The draws of a Monte Carlo sweep.
#include "sim/sweep/sampling.h"

#include <numeric>
#include <string>
#include <utility>

#include "sim/scenario/counter_random.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {

// Reads intervals and draws values from them, each draw computed from the seed, sample and
// dimension instead of from a running generator state. For a Latin hypercube the constructor first
// shuffles the strata of each dimension, and draw() then looks them up; uniform draws need no
// table. The last argument of randomBits keeps draws, shuffles and noise seeds apart.
std::optional<Interval> parseInterval(std::string_view option, std::string_view text) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  const std::optional<double> low = parseFiniteReal(text.substr(0, dots));
  const std::optional<double> high = parseFiniteReal(text.substr(dots + 2));
  if (!low || !high || !(*low < *high)) {
    throw UsageError(std::string(option) + ": " + quotedInput(text) +
                     " is not an interval LOW..HIGH of finite reals with LOW < HIGH, as 0.5..2");
  }
  return Interval{*low, *high};
}

SampleDraws::SampleDraws(const SamplingSpec &spec, std::size_t dimensions) : spec_(spec) {
  if (spec.method != SamplingMethod::LatinHypercube) return;
  strata_.resize(dimensions);
  for (std::size_t d = 0; d < dimensions; ++d) {
    std::vector<std::uint64_t> &order = strata_[d];
    order.resize(static_cast<std::size_t>(spec.samples));
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    // The test comes before the decrement, so 4 samples give i = 3, 2, 1, and 0 or 1 samples skip
    // the body.
    for (std::uint64_t i = spec.samples; i-- > 1;) {
      const std::uint64_t j = randomBits(spec.seed, RandomStream::Sampling, i, d, 1) % (i + 1);
      std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    }
  }
}

double SampleDraws::draw(std::uint64_t sample, std::size_t dimension, const Interval &interval) const {
  const double u = unitUniform(randomBits(spec_.seed, RandomStream::Sampling, sample, dimension, 0));
  const double width = interval.high - interval.low;
  if (spec_.method == SamplingMethod::Uniform) return interval.low + width * u;
  const double stratum = static_cast<double>(strata_[dimension][static_cast<std::size_t>(sample)]);
  // With 4 samples over 0..8, stratum 2 and u = 0.5 give 8 * 2.5 / 4 = 5, inside that stratum's
  // range of 4 to 6.
  return interval.low + width * ((stratum + u) / static_cast<double>(spec_.samples));
}

std::uint64_t SampleDraws::noiseSeed(std::uint64_t sample) const {
  // The shift clears the top bit, so the seed also fits a signed 64-bit integer.
  return randomBits(spec_.seed, RandomStream::Sampling, sample, ~std::uint64_t{0}, 2) >> 1;
}

}  // namespace korvalin::sim::sweep
