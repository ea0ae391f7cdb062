// The double-precision baseline and the comparison with it.
#include "sim/analysis/float_baseline.h"

#include <cmath>

namespace korvalin::sim {

// Each element's ui, ud and prev start at zero, so its first v is up alone.
FloatBaseline::FloatBaseline(const engine::PidParameters &parameters, std::size_t width)
    : p_(parameters), prev_(width), ui_(width), ud_(width) {}

FloatComparison::FloatComparison(std::size_t width) : sums_(width) {}

void FloatComparison::finish(std::vector<ElementResult> &elements, double lsb) const {
  for (std::size_t i = 0; i < elements.size() && i < sums_.size(); ++i) {
    const Sums &s = sums_[i];
    FloatDifference d;
    if (s.divergedAt >= 0) {
      d.divergedAt = s.divergedAt;
      elements[i].floatDifference = d;
      continue;
    }
    d.largest = s.largest;
    // The sign survives: with lsb 0.25, a largest of -0.5 gives -2, the block lying below the
    // baseline.
    d.largestLsb = s.largest / lsb;
    d.stepOfLargest = s.stepOfLargest;
    // Without a compared step, 0 / 0 would give NaN; differences 3 and -4 give sqrt(25 / 2), about
    // 3.54.
    d.rms = s.count > 0 ? std::sqrt(s.squares / static_cast<double>(s.count)) : 0.0;
    d.rmsLsb = d.rms / lsb;
    d.final = s.last;
    d.finalLsb = s.last / lsb;
    elements[i].floatDifference = d;
  }
}

}  // namespace korvalin::sim
