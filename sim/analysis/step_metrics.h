// Step metrics of a closed-loop response, gathered step by step without
// keeping the signals. The response is the feedback fb the block sees; the
// change is the reference's, from `initial` (the response at the step the
// reference takes its final value) to `target` (that value). Times are in
// steps from that step:
// - overshoot: how far the response went beyond the target, in % of the change;
// - rise time: from reaching 10 % of the change to reaching 90 % of it;
// - settling time: until the response stays within band * |change| of the target;
// - IAE: the sum of |r - fb| over every step of the run; peak output: the largest |y|.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/analysis/run_result.h"

namespace korvalin::sim {

class StepMetricsTracker {
 public:
  // The reference is `target` from step changeAt on.
  StepMetricsTracker(std::size_t width, double target, std::int64_t changeAt, double band);
  void add(std::int64_t k, std::size_t i, double r, double fb, double y, bool atLimit);
  // Fills each element's metrics; none when no step reached changeAt.
  void finish(std::vector<ElementResult> &elements) const;

 private:
  struct Element {
    bool started = false;
    double initial = 0.0;
    double last = 0.0;
    double extreme = 0.0;   // furthest in the direction of the change
    std::int64_t reached10 = -1, reached90 = -1;
    std::int64_t lastOutside = -1;  // last step outside the band
    std::int64_t lastStep = -1;
    double iae = 0.0;
    double peakOutput = 0.0;
    std::int64_t stepsAtLimit = 0;
  };
  std::vector<Element> elements_;
  double target_;
  std::int64_t changeAt_;
  double band_;
};

}  // namespace korvalin::sim
